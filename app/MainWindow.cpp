#include "app/MainWindow.h"

#include "app/store/SettingsStore.h"
#include "render/view/DisplayView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>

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
    settings_.sync();
}

void MainWindow::toggleFullScreen() {
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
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

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Escape leaves full screen; while the screen saver runs, a key only wakes it.
    const auto* view = qobject_cast<const DisplayView*>(centralWidget());
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && isFullScreen() &&
        !(view && view->saverActive())) {
        showNormal();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

} // namespace orbo
