// The view that fills the main window and every cover window: the background, the picture of
// the stored style, the status line and (later) the controls and the unlock card. It draws on
// its own timeline: ribbon and contours at most 60 frames a second, the classic styles at most
// 30, everything at most 30 while the screen saver runs; while it asks for a password the
// ribbon and the contours hold still. A frame that is late is dropped, never queued, and a
// settings change or a new status shows at the next frame, never sooner.
#pragma once

#include "render/KnobWaveStyle.h"
#include "render/PictureSources.h"
#include "render/StylePicture.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace orbo {

class ControlsOverlay;
class SaverFlags;
class SettingsStore;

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
    DisplayView(Inputs inputs, SettingsStore& settings, SaverFlags* saver, bool secondary,
                QWidget* parent = nullptr);

    bool secondary() const { return secondary_; }
    // The frame interval now in force, in milliseconds; 0 while paused.
    int frameIntervalMs() const;
    // Frames drawn so far and spectrum calls made so far (for checks and the live benchmark).
    long long framesDrawn() const { return framesDrawn_; }
    long long spectrumCalls() const { return spectrumCalls_; }
    // CPU-side milliseconds spent drawing the last frame.
    double lastFrameMs() const { return lastFrameMs_; }

    static constexpr int statusFontPixels = 13;
    static constexpr int statusPadding = 24;

    const QString& status() const { return status_; }

    // The on-screen controls; none on a secondary view.
    ControlsOverlay* controls() const { return controls_; }
    // Puts the application's settings panel at the top of the controls' panel (the view takes
    // it over). Ignored on a secondary view.
    void setControlsPanelTop(QWidget* panel);

public slots:
    // The status line under the picture; empty shows none.
    void setStatus(const QString& text);

signals:
    void frameDrawn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void reschedule();
    void requestFrame();
    bool pictureFrozen() const;
    bool mayReuseFrame() const;
    QSize pixelSize() const;
    render::KnobWaveStyle style() const;
    void drawPicture(QPainter& painter, double t);
    void drawStatus(QPainter& painter);
    void toggleFullScreen();

    Inputs inputs_;
    SettingsStore& settings_;
    QPointer<SaverFlags> saver_;
    QString status_;
    const bool secondary_;
    ControlsOverlay* controls_ = nullptr; // child of the view, above the picture

    render::PictureState picture_; // the smoothers of this view; they survive style changes
    QImage frame_;                 // the last picture, at the screen's pixel size
    QElapsedTimer sinceLastPicture_;
    QTimer timeline_;
    long long framesDrawn_ = 0;
    long long spectrumCalls_ = 0;
    double lastFrameMs_ = 0;
};

} // namespace orbo
