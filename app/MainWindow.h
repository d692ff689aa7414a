// The main window: hosts the primary display view, hides instead of closing, and keeps its
// frame under "OrboDisplayMainWindow" across restarts.
#pragma once

#include <QMainWindow>
#include <QTimer>

namespace orbo {

class SettingsStore;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* frameKey = "OrboDisplayMainWindow";
    // Of the picture, not of the window: the window is as much taller as its menu bar.
    static constexpr QSize idealSize{1100, 620};
    static constexpr QSize minimumContentSize{480, 270};

    explicit MainWindow(SettingsStore& settings, QWidget* parent = nullptr);

    // Restores the saved frame; without one the window is sized for a 1100 × 620 picture and
    // centred on its screen.
    void restoreFrame();
    // Saves the frame of the window in its normal state (never a full-screen one).
    void saveFrame();
    // In full screen the menu bar hides (the window keeps its shortcuts) and Escape leaves.
    void toggleFullScreen();

signals:
    void fullScreenChanged(bool fullScreen);

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    SettingsStore& settings_;
    QTimer saveDelay_; // frames are saved shortly after the last move or resize
    bool restored_ = false;
};

} // namespace orbo
