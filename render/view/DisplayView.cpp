#include "render/view/DisplayView.h"

#include "app/store/SettingsStore.h"
#include "render/Theme.h"
#include "render/canvas/RasterCanvas.h"
#include "render/view/ControlsOverlay.h"
#include "render/view/SaverFlags.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <cmath>

namespace orbo {

DisplayView::DisplayView(Inputs inputs, SettingsStore& settings, SaverFlags* saver, bool secondary,
                         QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), settings_(settings), saver_(saver), secondary_(secondary) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    // A timer tick only asks for a repaint; repaints coalesce, so a slow frame makes the next
    // tick find nothing new to queue.
    timeline_.setTimerType(Qt::PreciseTimer);
    connect(&timeline_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&settings_, &SettingsStore::changed, this, [this](const QString& key) {
        if (key == QLatin1String(keys::knobWaveStyle)) reschedule();
        requestFrame();
    });
    if (saver_) {
        connect(saver_, &SaverFlags::activeChanged, this, &DisplayView::reschedule);
        connect(saver_, &SaverFlags::authenticatingChanged, this, &DisplayView::reschedule);
    }
    if (!secondary_) controls_ = new ControlsOverlay(*this, settings_, saver);
    reschedule();
}

void DisplayView::setControlsPanelTop(QWidget* panel) {
    if (controls_) controls_->setPanelTop(panel);
}

render::KnobWaveStyle DisplayView::style() const {
    return render::storedStyle(settings_);
}

bool DisplayView::pictureFrozen() const {
    // While a password is asked for, the ribbon and the contours hold still; the backdrop
    // styles go on at their own pace.
    return saver_ && saver_->authenticating() && !render::isBackdropStyle(style());
}

int DisplayView::frameIntervalMs() const {
    if (pictureFrozen()) return 0;
    const double interval = render::minimumFrameInterval(style(), saver_ && saver_->active());
    // Rounded up to whole milliseconds, so frames never come faster than the interval.
    return interval > 0 ? int(std::ceil(interval * 1000.0)) : 0;
}

void DisplayView::reschedule() {
    const int interval = frameIntervalMs();
    if (interval == 0 || !isVisible()) {
        timeline_.stop();
        return;
    }
    if (timeline_.interval() != interval || !timeline_.isActive()) timeline_.start(interval);
}

void DisplayView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reschedule();
}

void DisplayView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timeline_.stop();
}

void DisplayView::requestFrame() {
    // While the timeline runs, its next frame shows the change; drawing now would step the
    // pictures' smoothers sooner than their interval.
    if (!timeline_.isActive()) update();
}

QSize DisplayView::pixelSize() const {
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}

bool DisplayView::mayReuseFrame() const {
    if (frame_.isNull() || frame_.size() != pixelSize()) return false;
    if (pictureFrozen()) return true;
    // A paint that comes well before the interval is up (an expose, a status change) shows the
    // last picture again: pictures never move faster than their interval.
    const int interval = frameIntervalMs();
    return interval > 0 && timeline_.isActive() && sinceLastPicture_.isValid() &&
           sinceLastPicture_.elapsed() * 4 < interval * 3;
}

void DisplayView::paintEvent(QPaintEvent*) {
    QElapsedTimer cost;
    cost.start();
    QPainter painter(this);
    if (mayReuseFrame())
        painter.drawImage(QPointF(0, 0), frame_);
    else
        drawPicture(painter, inputs_.now ? inputs_.now() : 0.0);
    drawStatus(painter);
    lastFrameMs_ = double(cost.nsecsElapsed()) / 1e6;
    ++framesDrawn_;
    emit frameDrawn();
}

void DisplayView::drawPicture(QPainter& painter, double t) {
    // Drawn at the screen's own pixel size (HiDPI), the canvas scaled by the ratio.
    const qreal ratio = devicePixelRatioF();
    if (frame_.size() != pixelSize()) frame_ = QImage(pixelSize(), QImage::Format_ARGB32_Premultiplied);
    sinceLastPicture_.start();
    render::PictureSources sources = inputs_.picture;
    // The ribbon and the contours ask once per frame; the backdrop asks for what its style needs.
    sources.spectrum = [this]() -> std::optional<std::vector<double>> {
        ++spectrumCalls_;
        return inputs_.picture.spectrum ? inputs_.picture.spectrum() : std::nullopt;
    };
    render::composeFrame(frame_, t, sources, settings_, picture_, ratio);
    frame_.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(0, 0), frame_);
}

void DisplayView::setStatus(const QString& text) {
    status_ = text;
    requestFrame();
}

void DisplayView::drawStatus(QPainter& painter) {
    const QString& status = status_;
    if (status.isEmpty()) return;
    QFont font = painter.font();
    font.setPixelSize(statusFontPixels);
    font.setWeight(QFont::Normal);
    painter.setFont(font);
    painter.setPen(render::Theme::qcolor(render::Theme::muted));
    const QRect area = rect().adjusted(statusPadding, statusPadding, -statusPadding, -statusPadding);
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, status);
}

void DisplayView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) toggleFullScreen();
    QWidget::mouseDoubleClickEvent(event);
}

void DisplayView::toggleFullScreen() {
    QWidget* top = window();
    if (top->isFullScreen())
        top->showNormal();
    else
        top->showFullScreen();
}

} // namespace orbo
