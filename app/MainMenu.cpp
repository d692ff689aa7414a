/*
 * Builds the main window's menu bar: an application menu, a View menu and a Window menu whose
 * items call DisplayWindow, the delegate's slots or the window itself. Most items use the window
 * as their connection context, so they stop firing once it is gone. The full-screen item's label
 * follows the window's fullScreenChanged signal.
 */
#include "app/MainMenu.h"

#include "app/AppDelegate.h"
#include "app/DisplayWindow.h"
#include "app/MainWindow.h"
#include "common/Version.h"

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>

namespace orbo {

namespace {

// An empty key sequence leaves the item without a shortcut.
QAction* addItem(QMenu* menu, const QString& title, const QKeySequence& key = {}) {
    QAction* action = menu->addAction(title);
    if (!key.isEmpty()) action->setShortcut(key);
    return action;
}

// The text is rich text, so the name shows in bold.
void showAbout(QWidget* parent) {
    QMessageBox::about(parent, QStringLiteral("About Orbo Visualizer"),
                       QStringLiteral("<b>Orbo Visualizer</b><br>Version %1 (%2)")
                           .arg(QLatin1String(versionString), QLatin1String(buildNumber)));
}

} // namespace

QMenuBar* buildMainMenu(AppDelegate& delegate, MainWindow& window) {
    auto* bar = new QMenuBar(&window);

    QMenu* app = bar->addMenu(QStringLiteral("Orbo Visualizer"));
    QObject::connect(addItem(app, QStringLiteral("About Orbo Visualizer")), &QAction::triggered, &window,
                     [&window] { showAbout(&window); });
    app->addSeparator();
    // Hides the main window and its dialogs; the tray item stays.
    QObject::connect(addItem(app, QStringLiteral("Hide Orbo Visualizer"), QKeySequence(Qt::CTRL | Qt::Key_H)),
                     &QAction::triggered, &window, [] { DisplayWindow::hideAll(); });
    // X11 gives no application a say over other applications' windows.
    addItem(app, QStringLiteral("Hide Others"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_H))
        ->setEnabled(false);
    QObject::connect(addItem(app, QStringLiteral("Show All")), &QAction::triggered, &window,
                     [] { DisplayWindow::show(); });
    app->addSeparator();
    QObject::connect(addItem(app, QStringLiteral("Quit Orbo Visualizer"), QKeySequence(Qt::CTRL | Qt::Key_Q)),
                     &QAction::triggered, &delegate, &AppDelegate::quitApp);

    QMenu* view = bar->addMenu(QStringLiteral("View"));
    QAction* fullScreen = addItem(view, QStringLiteral("Enter Full Screen"));
    fullScreen->setShortcuts({QKeySequence(Qt::CTRL | Qt::META | Qt::Key_F), QKeySequence(Qt::Key_F11)});
    // Toggles the active window when it is a MainWindow, otherwise the one given here, for
    // instance while a dialog has the focus.
    QObject::connect(fullScreen, &QAction::triggered, &window, [&window] {
        auto* target = qobject_cast<MainWindow*>(QApplication::activeWindow());
        (target ? target : &window)->toggleFullScreen();
    });
    // The label follows only the window given here.
    QObject::connect(&window, &MainWindow::fullScreenChanged, fullScreen, [fullScreen](bool on) {
        fullScreen->setText(on ? QStringLiteral("Exit Full Screen") : QStringLiteral("Enter Full Screen"));
    });

    QMenu* windows = bar->addMenu(QStringLiteral("Window"));
    QObject::connect(
        addItem(windows, QStringLiteral("Show Orbo Visualizer"), QKeySequence(Qt::CTRL | Qt::Key_0)),
        &QAction::triggered, &delegate, &AppDelegate::showMainWindow);
    windows->addSeparator();
    QObject::connect(addItem(windows, QStringLiteral("Minimize"), QKeySequence(Qt::CTRL | Qt::Key_M)),
                     &QAction::triggered, &window, [&window] {
                         QWidget* target = QApplication::activeWindow();
                         (target ? target : &window)->showMinimized();
                     });
    QObject::connect(addItem(windows, QStringLiteral("Zoom")), &QAction::triggered, &window,
                     [&window] { window.isMaximized() ? window.showNormal() : window.showMaximized(); });
    windows->addSeparator();
    QObject::connect(addItem(windows, QStringLiteral("Bring All to Front")), &QAction::triggered, &window,
                     [] {
                         // Raises every visible top-level widget of the application, not only main
                         // windows.
                         for (QWidget* w : QApplication::topLevelWidgets())
                             if (w->isWindow() && w->isVisible()) w->raise();
                     });

    // The window holds the shortcuts too, so they work while the bar is hidden (full screen).
    for (QAction* menu : bar->actions())
        for (QAction* action : menu->menu()->actions())
            if (!action->shortcuts().isEmpty()) window.addAction(action);

    // The bar was made with the window as its parent; setMenuBar puts it in place.
    window.setMenuBar(bar);
    return bar;
}

} // namespace orbo
