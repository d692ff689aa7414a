// Finds and shows the main window, for the parts of the program that need it (the screen
// saver, the controls). Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>

namespace orbo::DisplayWindow {

// The main window, set once at launch; a weak reference.
void setPrimary(QWidget* window);
QWidget* primary();

// The primary window while it exists; otherwise the first main window that has content;
// none when there is none.
QWidget* main();

// Brings the application's main window to the front: restores it when minimised, shows it,
// raises it and gives it the keyboard.
void show();

// Hides the application's own windows (the main window, its dialogs): never the tray icon's
// window or anything else Qt keeps as a top-level widget.
void hideAll();

} // namespace orbo::DisplayWindow
