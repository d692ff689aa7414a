// The tray item: a waveform icon (the theme's, else our own) with a short menu, opened by a
// left or a right click; with the audio server's routing, the menu also sends all sound
// through Orbo Stereo.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>

namespace orbo {

class AppDelegate;
class SoundRouter;

class StatusItem {
public:
    explicit StatusItem(AppDelegate& delegate);
    QSystemTrayIcon& tray() { return tray_; }
    QMenu& menu() { return menu_; }

    // The theme's waveform icon, else the application's own.
    static QIcon icon();

private:
    void addSoundRouting(SoundRouter& router);

    QMenu menu_;
    QSystemTrayIcon tray_;
};

} // namespace orbo
