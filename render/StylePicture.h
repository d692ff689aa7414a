// The picture for the chosen style, as the display view and `orbo-tool render` draw it:
// style dispatch with the per-view smoothers, and the frame composition (window background,
// then the picture, or the "off" text).
//
// In a view's paint, once per timeline frame (t: seconds since 2001-01-01 UTC):
//
//     orbo::render::PictureState state;                 // a member: one per view
//     orbo::render::PictureSources sources{[&] { return model.level(); },
//         [&] { return model.spectrum(); }, [&] { return model.displaySamples(); }};
//     QImage frame(size, QImage::Format_ARGB32_Premultiplied);   // reuse between frames
//     orbo::render::composeFrame(frame, t, sources, pictureSettings, state);
//     painter.drawImage(0, 0, frame);                   // then status line and controls
//
// or, to draw into a canvas of one's own: fill Theme::bg, drawStylePicture(canvas, …), and
// for KnobWaveStyle::off paintOffText. minimumFrameInterval() gives the redraw schedule.
#pragma once

#include "render/ContourLobes.h"
#include "render/KnobWaveStyle.h"
#include "render/PictureSources.h"
#include "render/Ribbon.h"
#include "render/WaveBackdrop.h"
#include "render/canvas/Canvas.h"

#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QImage;
class QPainter;

namespace orbo::render {

// Everything one view remembers between frames. Copyable, so a frame can be replayed.
struct PictureState {
    WaveSmoother wave;
    RibbonSmoother ribbon;
    ContourSmoother contour;
    std::optional<KnobWaveStyle> lastStyle; // style of the previous frame
};

// What a picture is drawn with: the style and the settings of the ribbon and the lobes. A
// plain value, filled from the settings store by whoever owns one (render/stored).
struct PictureSettings {
    KnobWaveStyle style = KnobWaveStyle::ribbon;
    RibbonSettings ribbon;
    ContourSettings lobes;
};

inline const QString offText = QStringLiteral("The display is set to Off.");

// Shortest time between two frames of the style (seconds): 1/60 for the ribbon and the
// contours (1/30 while the screen saver runs), 1/30 for the backdrop styles, 0 for off
// (redrawn only when something changes).
double minimumFrameInterval(KnobWaveStyle style, bool saverActive);

// Draws the picture of the settings' style for timestamp t (seconds since the reference date)
// into a canvas of the given size. Off draws nothing here (its text is not a canvas
// drawing; see paintOffText). Returns the style drawn.
KnobWaveStyle drawStylePicture(Canvas& canvas, Size size, double t, const PictureSources& sources,
                               const PictureSettings& settings, PictureState& state);

// The "off" text: system font, 14 px, Theme.muted, centred in the area. Needs a
// QGuiApplication (fonts).
void paintOffText(QPainter& painter, const QRectF& area);

// A whole frame as the display view shows it, without status line and controls: the
// window background, then the picture of the settings' style, or for off the centred text.
// The image keeps its size (in device pixels); the picture is drawn for the image's size
// divided by devicePixelRatio, scaled up by it, so a HiDPI screen gets every one of its
// pixels rather than a doubled picture. The image is converted to ARGB32_Premultiplied.
KnobWaveStyle composeFrame(QImage& image, double t, const PictureSources& sources,
                           const PictureSettings& settings, PictureState& state,
                           double devicePixelRatio = 1.0);

} // namespace orbo::render
