/*
 * Composes the picture for one frame. composeFrame prepares the image, fills the background, wraps
 * the image in a RasterCanvas scaled by the device pixel ratio and calls drawStylePicture.
 * drawStylePicture dispatches the style to the ribbon, the contour lobes or the wave backdrop,
 * each with its own smoother from PictureState. For off, the text is painted afterwards with a
 * QPainter. minimumFrameInterval gives the redraw spacing for each style.
 */
#include "render/StylePicture.h"

#include "render/Theme.h"
#include "render/canvas/RasterCanvas.h"

#include <QFont>
#include <QImage>
#include <QPainter>

namespace orbo::render {

double minimumFrameInterval(KnobWaveStyle style, bool saverActive) {
    if (style == KnobWaveStyle::off) return 0;
    if (isBackdropStyle(style)) return 1.0 / 30;
    return saverActive ? 1.0 / 30 : 1.0 / 60;
}

KnobWaveStyle drawStylePicture(Canvas& canvas, Size size, double t, const PictureSources& sources,
                               const PictureSettings& settings, PictureState& state) {
    const KnobWaveStyle style = settings.style;
    // The backdrop lives only while one of its styles is shown; coming back starts afresh.
    if (isBackdropStyle(style) && !(state.lastStyle && isBackdropStyle(*state.lastStyle))) state.wave = {};
    state.lastStyle = style;

    // A missing source or an empty result gives an empty vector, which the ribbon treats as no
    // spectrum.
    const auto fetchSpectrum = [&]() -> std::vector<double> {
        if (!sources.spectrum) return {};
        return sources.spectrum().value_or(std::vector<double>{});
    };
    switch (style) {
    case KnobWaveStyle::off:
        break;
    case KnobWaveStyle::ribbon: {
        const std::vector<double> spec = fetchSpectrum();
        Ribbon::draw(canvas, size, t, spec, settings.ribbon, state.ribbon);
        break;
    }
    case KnobWaveStyle::contours: {
        const std::vector<double> spec = fetchSpectrum();
        ContourLobes::draw(canvas, size, t, spec, state.contour, settings.lobes);
        break;
    }
    // Every other style goes to the backdrop, which reads its own sources.
    default:
        WaveBackdrop::drawFrame(canvas, size, t, style, sources, state.wave);
        break;
    }
    return style;
}

void paintOffText(QPainter& painter, const QRectF& area) {
    QFont font;
    font.setPixelSize(14);
    font.setWeight(QFont::Normal);
    painter.save();
    painter.setFont(font);
    painter.setPen(Theme::qcolor(Theme::muted));
    painter.drawText(area, Qt::AlignCenter, offText);
    painter.restore();
}

KnobWaveStyle composeFrame(QImage& image, double t, const PictureSources& sources,
                           const PictureSettings& settings, PictureState& state, double devicePixelRatio) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A ratio of zero, below zero or NaN counts as 1.
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    image.setDevicePixelRatio(1.0); // the canvas scales by the ratio itself
    image.fill(Theme::qcolor(Theme::bg));
    // Logical size: an image 2000 pixels wide at ratio 2 is drawn as 1000 wide, scaled up by the
    // canvas.
    const Size size{image.width() / ratio, image.height() / ratio};
    KnobWaveStyle style;
    {
        RasterCanvas canvas(image);
        if (ratio != 1.0) canvas.scale(ratio, ratio);
        style = drawStylePicture(canvas, size, t, sources, settings, state);
    }
    if (style == KnobWaveStyle::off) {
        QPainter painter(&image);
        painter.scale(ratio, ratio);
        paintOffText(painter, QRectF(0, 0, size.width, size.height));
    }
    return style;
}

} // namespace orbo::render
