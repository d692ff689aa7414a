#include "app/DisplayWindow.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>

namespace orbo::DisplayWindow {

namespace {
QPointer<QWidget>& primaryRef() {
    static QPointer<QWidget> window;
    return window;
}
} // namespace

void setPrimary(QWidget* window) {
    primaryRef() = window;
}

QWidget* primary() {
    return primaryRef().data();
}

QWidget* main() {
    if (QWidget* window = primaryRef().data()) return window;
    // Only a main window with content can stand in: never a cover, a tool window or a popup.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<QMainWindow*>(widget); window && window->centralWidget())
            return window;
    return nullptr;
}

void show() {
    QWidget* window = main();
    if (!window) return;
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void hideAll() {
    // The tray icon is a top-level widget too: hiding it would take the icon away for good.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && (qobject_cast<QMainWindow*>(widget) || qobject_cast<QDialog*>(widget)))
            widget->hide();
}

} // namespace orbo::DisplayWindow
