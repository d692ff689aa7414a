// The tray item: a waveform icon (or "Qv" when the theme has none) with a short menu.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>

namespace orbo {

class AppDelegate;

class StatusItem {
public:
    explicit StatusItem(AppDelegate& delegate);
    QSystemTrayIcon& tray() { return tray_; }
    QMenu& menu() { return menu_; }

    // The theme's waveform icon, else "Qv" drawn into an icon.
    static QIcon icon();

private:
    QMenu menu_;
    QSystemTrayIcon tray_;
};

} // namespace orbo
