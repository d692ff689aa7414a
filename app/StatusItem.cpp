#include "app/StatusItem.h"

#include "app/AppDelegate.h"
#include "app/AppIcon.h"
#include "audio/SoundRouter.h"

#include <QCursor>

namespace orbo {

QIcon StatusItem::icon() {
    for (const char* name : {"waveform", "audio-wave", "audio-x-generic"}) {
        const QIcon themed = QIcon::fromTheme(QString::fromLatin1(name));
        if (!themed.isNull()) return themed;
    }
    // Our own waveform, drawn on its dark tile, reads on light and dark trays alike.
    return appIcon();
}

// "Send all sound through Orbo Stereo", ticked while all sound goes through it; the state is
// read again each time the menu opens.
void StatusItem::addSoundRouting(SoundRouter& router) {
    QAction* sendAll = menu_.addAction(SoundRouter::actionTitle);
    sendAll->setCheckable(true);
    const auto follow = [sendAll, &router] {
        sendAll->setChecked(router.active());
        sendAll->setEnabled(router.available() || router.active());
    };
    follow();
    QObject::connect(&router, &SoundRouter::changed, sendAll, follow);
    QObject::connect(&menu_, &QMenu::aboutToShow, &router, &SoundRouter::refresh);
    QObject::connect(sendAll, &QAction::triggered, &router, [&router, follow] {
        router.toggle();
        follow(); // the tick shows what the server did, not the click
    });
    menu_.addSeparator();
}

StatusItem::StatusItem(AppDelegate& delegate) {
    tray_.setIcon(icon());
    tray_.setToolTip(QStringLiteral("Orbo Visualizer"));
    QObject::connect(menu_.addAction(QStringLiteral("Show Orbo Visualizer")), &QAction::triggered, &delegate,
                     &AppDelegate::showMainWindow);
    QObject::connect(menu_.addAction(QStringLiteral("Start Screen Saver Now")), &QAction::triggered,
                     &delegate, &AppDelegate::startSaverNow);
    menu_.addSeparator();
    if (SoundRouter* router = delegate.soundRouter()) addSoundRouting(*router);
    QObject::connect(menu_.addAction(QStringLiteral("Quit Orbo Visualizer")), &QAction::triggered, &delegate,
                     &AppDelegate::quitApp);
    tray_.setContextMenu(&menu_);
    // A left click opens the same menu as a right click.
    QObject::connect(&tray_, &QSystemTrayIcon::activated, &menu_,
                     [this](QSystemTrayIcon::ActivationReason why) {
                         if (why == QSystemTrayIcon::Trigger) menu_.popup(QCursor::pos());
                     });
    tray_.show();
}

} // namespace orbo
