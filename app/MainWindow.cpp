#include "app/MainWindow.h"

#include "render/KnobWaveStyle.h"
#include "render/view/DisplayView.h"
#include "render/view/PictureScreen.h"
#include "render/view/SaverFace.h"
#include "store/SettingsStore.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <algorithm>

namespace orbo {

MainWindow::MainWindow(SettingsStore& settings, QWidget* parent) : QMainWindow(parent), settings_(settings) {
    setWindowTitle(QStringLiteral("Orbo Visualizer"));
    saveDelay_.setSingleShot(true);
    saveDelay_.setInterval(500);
    connect(&saveDelay_, &QTimer::timeout, this, &MainWindow::saveFrame);
}

void MainWindow::restoreFrame() {
    const QByteArray frame = settings_.backing().value(QLatin1String(frameKey)).toByteArray();
    if (frame.isEmpty() || !restoreGeometry(frame)) {
        // The content (the picture) is 1100 × 620; the menu bar comes on top of it.
        resize(idealSize + QSize(0, menuBar() ? menuBar()->sizeHint().height() : 0));
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    restored_ = true;
}

void MainWindow::saveFrame() {
    // Neither the full-screen frame nor the screen saver's frameless kiosk is the user's frame.
    if (!restored_ || isFullScreen() || windowFlags().testFlag(Qt::FramelessWindowHint)) return;
    settings_.backing().setValue(QLatin1String(frameKey), saveGeometry());
    settings_.backingChanged();
    settings_.flush(); // written now, in the background: quitting waits for the disk, a move does not
}

void MainWindow::toggleFullScreen() {
    PictureScreen::toggleFullScreen(this, settings_);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing only hides the window: the audio, the tray item and the screen saver go on.
    // Leaving full screen takes effect later; the normal frame was saved before it began.
    if (isFullScreen())
        showNormal();
    else
        saveFrame();
    hide();
    event->ignore();
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (restored_ && isVisible()) saveDelay_.start();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (restored_ && isVisible()) saveDelay_.start();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    // The menu bar shows exactly when the window is neither full screen nor the screen
    // saver's frameless kiosk (which looks after the bar itself).
    QWidget* bar = menuWidget();
    if (bar && !windowFlags().testFlag(Qt::FramelessWindowHint)) bar->setVisible(!isFullScreen());
    emit fullScreenChanged(isFullScreen());
}

void MainWindow::setSaverFace(SaverFace* flags) {
    saverFace_ = flags;
    // A key that ends the saver is delivered after the saver has stopped; it only wakes the
    // picture. It is handled within this turn of the event loop.
    connect(flags, &SaverFace::activeChanged, this, [this] {
        if (!saverFace_ || saverFace_->active()) return;
        saverJustEnded_ = true;
        QTimer::singleShot(0, this, [this] { saverJustEnded_ = false; });
    });
}

bool MainWindow::pictureKeysAct() const {
    const auto* view = qobject_cast<const DisplayView*>(centralWidget());
    const bool saverRuns = (saverFace_ && saverFace_->active()) || (view && view->saverActive());
    return !saverRuns && !saverJustEnded_;
}

void MainWindow::stepStyle(int step) {
    using render::allKnobWaveStyles;
    const render::KnobWaveStyle now = render::parseKnobWaveStyle(settings_.string(keys::knobWaveStyle));
    const auto at =
        std::find(allKnobWaveStyles.begin(), allKnobWaveStyles.end(), now) - allKnobWaveStyles.begin();
    const auto count = std::ptrdiff_t(allKnobWaveStyles.size());
    const auto next = allKnobWaveStyles[std::size_t(((at + step) % count + count) % count)];
    settings_.setValue(keys::knobWaveStyle, render::rawValue(next));
}

bool MainWindow::pictureKey(const QKeyEvent& event) {
    // The arrow keys of the number pad come with the keypad flag.
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    switch (event.key()) {
    case Qt::Key_Escape:
        if (!isFullScreen()) return false;
        showNormal();
        return true;
    case Qt::Key_F:
        toggleFullScreen();
        return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_N:
        stepStyle(1);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_P:
        stepStyle(-1);
        return true;
    default:
        return false;
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Keys reach the window only when no focused control took them.
    if (pictureKeysAct() && pictureKey(*event)) return;
    QMainWindow::keyPressEvent(event);
}

} // namespace orbo
