#include "render/view/DisplayView.h"

#include "render/GLFrame.h"
#include "render/stored/StoredPicture.h"
#include "render/view/ControlsOverlay.h"
#include "render/view/GLSurface.h"
#include "render/view/PictureScreen.h"
#include "render/view/RasterSurface.h"
#include "render/view/SaverFace.h"
#include "render/view/StatusLine.h"
#include "store/SettingsStore.h"

#include <QImage>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <cmath>
#include <utility>

namespace orbo {

Q_LOGGING_CATEGORY(lcView, "orbo.view")

namespace {

// ORBO_CANVAS=raster forces the raster canvas (a broken driver, tests); otherwise the OpenGL
// canvas is brought up wherever a context of its level can be made (ORBO_CANVAS=gl only says
// so). Said in the log once.
bool wantGL() {
    static const bool gl = [] {
        const QByteArray forced = qgetenv("ORBO_CANVAS");
        if (forced == "raster") {
            qCInfo(lcView) << "drawing with the raster canvas (ORBO_CANVAS=raster)";
            return false;
        }
        if (!forced.isEmpty() && forced != "gl")
            qCWarning(lcView) << "ORBO_CANVAS is neither gl nor raster:" << forced << "; ignored";
        return true;
    }();
    return gl;
}

} // namespace

DisplayView::DisplayView(Inputs inputs, SettingsStore& settings, SaverFace* saver, bool secondary,
                         QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), settings_(settings), saver_(saver), secondary_(secondary) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    clock_.start();
    nextFrame_.setSingleShot(true);
    nextFrame_.setTimerType(Qt::PreciseTimer);
    connect(&nextFrame_, &QTimer::timeout, this, [this] {
        framePending_ = true;
        surface_->requestFrame();
    });

    // Children stack in the order they are made: the picture, the status line, the controls.
    // The raster surface draws the first pictures while the OpenGL canvas comes up.
    surface_ = new RasterSurface(*this);
    if (wantGL()) {
        glStarter_ = new GLStarter(this);
        connect(glStarter_, &GLStarter::ready, this, &DisplayView::glReady);
        connect(glStarter_, &GLStarter::failed, this, &DisplayView::glFailed);
        // Started once the first picture is drawn (frameDone), so it does not compete with it.
    }
    statusLine_ = new StatusLine(this);
    if (!secondary_) controls_ = new ControlsOverlay(*this, settings_, saver);

    pictureSettings_ = render::storedPictureSettings(settings_);
    connect(&settings_, &SettingsStore::changed, this, [this](const QString& key) {
        pictureSettings_ = render::storedPictureSettings(settings_);
        if (key == QLatin1String(keys::knobWaveStyle)) schedule();
        changed();
    });
    if (saver_) {
        connect(saver_, &SaverFace::activeChanged, this, &DisplayView::schedule);
        connect(saver_, &SaverFace::authenticatingChanged, this, &DisplayView::schedule);
    }
}

DisplayView::~DisplayView() = default;

void DisplayView::glReady() {
    auto* gl = new GLImageSurface(*this, glStarter_->takeContext(), glStarter_->takeRenderer());
    glStarter_->deleteLater();
    glStarter_ = nullptr;
    connect(gl, &GLImageSurface::failed, this, &DisplayView::glFailed, Qt::QueuedConnection);
    qCInfo(lcView) << "drawing with the OpenGL canvas";
    replaceSurface(gl);
}

void DisplayView::glFailed(const QString& why) {
    if (glStarter_) {
        glStarter_->deleteLater();
        glStarter_ = nullptr;
    }
    if (qstrcmp(surface_->canvasName(), "gl") == 0) {
        qCWarning(lcView).noquote() << "the OpenGL canvas cannot draw here (" + why +
                                           "); drawing with the raster canvas";
        replaceSurface(new RasterSurface(*this));
    } else {
        qCInfo(lcView).noquote() << "drawing with the raster canvas (" + why + ")";
    }
}

void DisplayView::replaceSurface(PictureSurface* next) {
    // The pictures' state stays with the view: the next surface goes on from the last
    // picture, with the same smoothers.
    QWidget* old = surface_->widget();
    QWidget* now = next->widget();
    now->setGeometry(rect());
    now->stackUnder(old);
    now->show();
    surface_ = next;
    old->hide();
    old->deleteLater();
    framePending_ = false;
    schedule();
    changed();
}

void DisplayView::setControlsPanelTop(QWidget* panel) {
    if (controls_) controls_->setPanelTop(panel);
}

const char* DisplayView::canvasName() const {
    return surface_->canvasName();
}

const QString& DisplayView::status() const {
    return statusLine_->text();
}

void DisplayView::setStatus(const QString& text) {
    statusLine_->setText(text);
}

render::KnobWaveStyle DisplayView::style() const {
    return pictureSettings_.style;
}

bool DisplayView::pictureFrozen() const {
    // While a password is asked for, the ribbon and the contours hold still; the backdrop
    // styles go on at their own pace.
    return saver_ && saver_->authenticating() && !render::isBackdropStyle(style());
}

int DisplayView::frameIntervalMs() const {
    if (pictureFrozen()) return 0;
    const double interval = render::minimumFrameInterval(style(), saverActive());
    // Rounded up to whole milliseconds, for show; the pacing keeps to the exact interval.
    return interval > 0 ? int(std::ceil(interval * 1000.0)) : 0;
}

bool DisplayView::timelineRunning() const {
    return isVisible() && frameIntervalMs() > 0;
}

void DisplayView::schedule() {
    if (!timelineRunning()) {
        nextFrame_.stop();
        return;
    }
    if (framePending_) return; // its end schedules the next one
    const qint64 waitNs = nextPictureNs_ < 0 ? 0 : nextPictureNs_ - clock_.nsecsElapsed();
    // Rounded up to whole milliseconds: the timer never wakes before the picture is due.
    nextFrame_.start(int(std::max<qint64>(0, (waitNs + 999'999) / 1'000'000)));
}

void DisplayView::changed() {
    // While the timeline runs its next frame shows the change; drawing now would step the
    // pictures' smoothers sooner than their interval. Without a timeline (off, paused,
    // hidden) the change is drawn at once.
    if (!timelineRunning()) surface_->requestFrame();
}

bool DisplayView::pictureDue() const {
    if (nextPictureNs_ < 0) return true; // nothing drawn yet
    if (pictureFrozen()) return false;
    if (!timelineRunning()) return true;
    // A paint before the next picture is due (an expose, a window-system repaint) shows the
    // last picture again: pictures never come faster than their interval. The half
    // millisecond absorbs a timer that wakes a hair early.
    return clock_.nsecsElapsed() + 500'000 >= nextPictureNs_;
}

void DisplayView::pictureStarted() {
    composed_ = true;
    const qint64 now = clock_.nsecsElapsed();
    const double interval = render::minimumFrameInterval(style(), saverActive());
    const qint64 intervalNs = qint64(std::llround(std::max(interval, 0.0) * 1e9));
    // Pictures keep to a grid of the interval, so timer and event-loop delays do not add up
    // (a 60 frames-a-second style draws 60, not 55). A picture more than an interval late
    // starts the grid afresh: the missed frames are skipped, never drawn in a burst.
    const bool onGrid =
        nextPictureNs_ >= 0 && now + 500'000 >= nextPictureNs_ && now - nextPictureNs_ < intervalNs;
    nextPictureNs_ = (onGrid ? nextPictureNs_ : now) + intervalNs;
}

render::PictureSources DisplayView::frameSources() {
    render::PictureSources sources = inputs_.picture;
    // The ribbon and the contours ask once per frame; the backdrop asks for what its style needs.
    sources.spectrum = [this]() -> std::optional<std::vector<double>> {
        ++spectrumCalls_;
        return inputs_.picture.spectrum ? inputs_.picture.spectrum() : std::nullopt;
    };
    return sources;
}

void DisplayView::composeRaster(QImage& frame, qreal devicePixelRatio) {
    QElapsedTimer cost;
    cost.start();
    pictureStarted();
    render::composeFrame(frame, inputs_.now ? inputs_.now() : 0.0, frameSources(), pictureSettings_, picture_,
                         devicePixelRatio);
    lastFrameMs_ = double(cost.nsecsElapsed()) / 1e6;
}

void DisplayView::composeGL(render::GLFrameRenderer& renderer, QSize pixelSize, qreal devicePixelRatio) {
    QElapsedTimer cost;
    cost.start();
    pictureStarted();
    render::composeFrameGL(renderer, pixelSize, devicePixelRatio, inputs_.now ? inputs_.now() : 0.0,
                           frameSources(), pictureSettings_, picture_);
    lastFrameMs_ = double(cost.nsecsElapsed()) / 1e6;
}

void DisplayView::frameDone() {
    framePending_ = false;
    // After this paint has reached the screen.
    if (glStarter_ && !glStarter_->started()) QTimer::singleShot(0, glStarter_, &GLStarter::start);
    if (std::exchange(composed_, false)) {
        ++framesDrawn_;
        emit frameDrawn();
        logRate();
    }
    schedule();
}

void DisplayView::logRate() {
    // With orbo.view.debug on, every 5 s: the pictures a second and their drawing time.
    if (!lcView().isDebugEnabled()) return;
    rateDrawMs_ += lastFrameMs_;
    if (!rateClock_.isValid()) {
        rateClock_.start();
        rateFrames_ = framesDrawn_;
        rateDrawMs_ = 0;
        return;
    }
    if (rateClock_.elapsed() < 5000) return;
    const double seconds = double(rateClock_.nsecsElapsed()) / 1e9;
    const long long frames = framesDrawn_ - rateFrames_;
    qCDebug(lcView).noquote() << QStringLiteral("%1 %2x%3: %4 pictures a second, %5 ms drawing each")
                                     .arg(QString::fromLatin1(canvasName()))
                                     .arg(width())
                                     .arg(height())
                                     .arg(double(frames) / seconds, 0, 'f', 1)
                                     .arg(frames ? rateDrawMs_ / double(frames) : 0.0, 0, 'f', 2);
    rateClock_.start();
    rateFrames_ = framesDrawn_;
    rateDrawMs_ = 0;
}

void DisplayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    surface_->widget()->setGeometry(rect());
    statusLine_->setGeometry(rect());
}

void DisplayView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    schedule();
}

void DisplayView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    nextFrame_.stop();
    framePending_ = false;
}

void DisplayView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) toggleFullScreen();
    QWidget::mouseDoubleClickEvent(event);
}

bool DisplayView::saverActive() const {
    return saver_ && saver_->active();
}

void DisplayView::toggleFullScreen() {
    PictureScreen::toggleFullScreen(window(), settings_);
}

} // namespace orbo
