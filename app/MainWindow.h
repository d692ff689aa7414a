// The main window: hosts the primary display view, hides instead of closing, keeps its frame
// under "OrboDisplayMainWindow" across restarts, and has the keys of the picture: the arrow
// keys (or n and p) step through the styles, f toggles full screen, Escape leaves it. A focused
// control (a slider, a list) takes its keys first; while the screen saver runs, and for the
// key that ends it, the picture's keys do nothing.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

namespace orbo {

class SaverFace;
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
    // Full screen on the screen chosen for the picture (or where the window is); the menu bar
    // hides (the window keeps its shortcuts) and Escape leaves.
    void toggleFullScreen();
    // The next style in the style menu's order (step 1), or the one before (-1), round.
    void stepStyle(int step);
    // The screen saver's flags, so the window's keys know when they must not act.
    void setSaverFace(SaverFace* flags);

signals:
    void fullScreenChanged(bool fullScreen);

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool pictureKeysAct() const;
    bool pictureKey(const QKeyEvent& event);

    SettingsStore& settings_;
    QPointer<SaverFace> saverFace_;
    bool saverJustEnded_ = false; // the key being delivered is the one that ended the saver
    QTimer saveDelay_;            // frames are saved shortly after the last move or resize
    bool restored_ = false;
};

} // namespace orbo
