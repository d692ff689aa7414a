#include "render/view/PictureScreen.h"

#include "store/SettingsStore.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace orbo::PictureScreen {

namespace {

// Sends its window back to the frame it had before it was moved for full screen, once the
// window leaves full screen; then goes. A child of the window, so it never outlives it.
class FrameReturn : public QObject {
public:
    static constexpr const char* name = "pictureScreenFrameReturn";

    FrameReturn(QWidget* window, const QRect& geometry)
        : QObject(window), window_(window), geometry_(geometry) {
        setObjectName(QLatin1String(name));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || event->type() != QEvent::WindowStateChange) return false;
        const bool was = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowFullScreen;
        if (!was || window_->isFullScreen()) return false;
        // After the state change has gone out: the window manager restores the full-screen
        // window first, then moves it.
        QTimer::singleShot(0, window_, [window = window_, to = geometry_] { window->setGeometry(to); });
        window_->removeEventFilter(this);
        deleteLater();
        return false;
    }

private:
    QWidget* window_;
    QRect geometry_;
};

} // namespace

QScreen* screenNamed(const QString& name) {
    if (name.isEmpty()) return nullptr;
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == name) return screen;
    return nullptr;
}

QScreen* chosen(const SettingsStore& settings) {
    return screenNamed(settings.string(keys::pictureScreen));
}

void moveOnto(QWidget* window, const QRect& screen) {
    const QRect frame = window->frameGeometry();
    if (screen.isEmpty() || screen.contains(frame.center())) return;
    // A window moved earlier and not back yet keeps the first frame to go back to.
    if (!window->findChild<QObject*>(QLatin1String(FrameReturn::name), Qt::FindDirectChildrenOnly))
        new FrameReturn(window, window->geometry());
    QRect onto(QPoint(), frame.size().boundedTo(screen.size()));
    onto.moveCenter(screen.center());
    window->move(onto.topLeft());
}

void enterFullScreen(QWidget* window, const SettingsStore& settings) {
    if (const QScreen* screen = chosen(settings)) moveOnto(window, screen->geometry());
    window->showFullScreen();
}

void leaveFullScreen(QWidget* window) {
    window->showNormal();
}

void toggleFullScreen(QWidget* window, const SettingsStore& settings) {
    if (window->isFullScreen())
        leaveFullScreen(window);
    else
        enterFullScreen(window, settings);
}

} // namespace orbo::PictureScreen
