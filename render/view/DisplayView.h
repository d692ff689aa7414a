// The view that fills the main window and every cover window: the background and the picture
// of the stored style (on a picture surface, OpenGL or raster), the status line, and on the
// main view the controls and the unlock card. It paces its own frames: ribbon and contours at
// most 60 frames a second, the classic styles at most 30, everything at most 30 while the
// screen saver runs; while it asks for a password the ribbon and the contours hold still. The
// next frame is asked for when the last one is done, so a late frame is dropped, never queued,
// and a settings change or a new status shows at the next frame, never sooner.
#pragma once

#include "render/KnobWaveStyle.h"
#include "render/PictureSources.h"
#include "render/StylePicture.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

class QImage;

namespace orbo {

namespace render {
class GLFrameRenderer;
}

class ControlsOverlay;
class GLStarter;
class PictureSurface;
class SaverFace;
class SettingsStore;
class StatusLine;

class DisplayView : public QWidget {
    Q_OBJECT
public:
    // What the view draws from: the picture's sources, and the time of a frame in seconds
    // since 2001-01-01 00:00 UTC. The status line comes through setStatus.
    struct Inputs {
        render::PictureSources picture;
        std::function<double()> now;
    };

    // saver may be null (no screen-saver controller): all its flags then read false.
    DisplayView(Inputs inputs, SettingsStore& settings, SaverFace* saver, bool secondary,
                QWidget* parent = nullptr);
    ~DisplayView() override;

    bool secondary() const { return secondary_; }
    // Whether the screen saver runs (then a key only wakes it).
    bool saverActive() const;
    // The frame interval now in force, in milliseconds; 0 while paused.
    int frameIntervalMs() const;
    // New pictures drawn so far (a repaint of the last one does not count) and spectrum calls
    // made so far (for checks and the live benchmark).
    long long framesDrawn() const { return framesDrawn_; }
    long long spectrumCalls() const { return spectrumCalls_; }
    // CPU-side milliseconds spent drawing the last picture.
    double lastFrameMs() const { return lastFrameMs_; }
    // The canvas the picture is drawn with: "gl" or "raster".
    const char* canvasName() const;

    const QString& status() const;

    // The on-screen controls; none on a secondary view.
    ControlsOverlay* controls() const { return controls_; }
    // Puts the application's settings panel at the top of the controls' panel (the view takes
    // it over). Ignored on a secondary view.
    void setControlsPanelTop(QWidget* panel);

    // For the picture surfaces, while they paint: whether a new picture is due (otherwise the
    // last one is shown again), the picture composed into an image at the given pixel ratio,
    // and the end of a frame.
    bool pictureDue() const;
    void composeRaster(QImage& frame, qreal devicePixelRatio);
    void composeGL(render::GLFrameRenderer& renderer, QSize pixelSize, qreal devicePixelRatio);
    void frameDone();

public slots:
    // The status line under the picture; empty shows none.
    void setStatus(const QString& text);

signals:
    void frameDrawn();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void glReady();
    void glFailed(const QString& why);
    void replaceSurface(PictureSurface* next);
    void schedule();
    void changed();
    bool pictureFrozen() const;
    bool timelineRunning() const;
    render::KnobWaveStyle style() const;
    render::PictureSources frameSources();
    void pictureStarted();
    void logRate();
    void toggleFullScreen();

    Inputs inputs_;
    SettingsStore& settings_;
    QPointer<SaverFace> saver_;
    const bool secondary_;
    PictureSurface* surface_ = nullptr;   // OpenGL or raster; child of the view, at the bottom
    GLStarter* glStarter_ = nullptr;      // child of the view while the OpenGL canvas comes up
    StatusLine* statusLine_ = nullptr;    // child of the view, above the picture
    ControlsOverlay* controls_ = nullptr; // child of the view, above the picture

    render::PictureSettings pictureSettings_; // read from the store whenever a setting changes
    render::PictureState picture_;            // the smoothers of this view; they survive style changes
    QTimer nextFrame_;                        // one shot: asks the surface for the next frame
    bool framePending_ = false;               // asked for, not done yet
    bool composed_ = false;                   // the paint under way draws a new picture
    QElapsedTimer clock_;                     // started with the view; the pictures' grid is on it
    qint64 nextPictureNs_ = -1;               // when the next picture is due; -1 before the first
    long long framesDrawn_ = 0;
    long long spectrumCalls_ = 0;
    double lastFrameMs_ = 0;
    QElapsedTimer rateClock_; // the debug log's rate
    long long rateFrames_ = 0;
    double rateDrawMs_ = 0;
};

} // namespace orbo
