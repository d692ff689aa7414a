// Full screen on the screen the user picked for the picture ("pictureScreen", by the name
// RandR gives it): a window on another screen is moved there first and goes back to its own
// frame when it leaves full screen. Without a choice, or while the chosen screen is not
// connected, a window goes full screen where it is. Main thread only.
//
//     PictureScreen::toggleFullScreen(window(), settings_); // the "Full screen" button
#pragma once

#include <QRect>
#include <QString>

class QScreen;
class QWidget;

namespace orbo {

class SettingsStore;

namespace PictureScreen {

// The connected screen called `name`; none for an empty name or one not connected now.
QScreen* screenNamed(const QString& name);
// The connected screen the settings choose; none when they choose the window's own.
QScreen* chosen(const SettingsStore& settings);

// Moves a top-level window onto the screen with this geometry, unless most of it is there
// already: centred on it, no larger than it. The window's frame is remembered, and the window
// goes back to it the next time it leaves full screen.
void moveOnto(QWidget* window, const QRect& screen);

// Full screen on the chosen screen (or where the window is), and back.
void enterFullScreen(QWidget* window, const SettingsStore& settings);
void leaveFullScreen(QWidget* window);
void toggleFullScreen(QWidget* window, const SettingsStore& settings);

} // namespace PictureScreen
} // namespace orbo
