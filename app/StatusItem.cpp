#include "app/StatusItem.h"

#include "app/AppDelegate.h"

#include <QPainter>

namespace orbo {

QIcon StatusItem::icon() {
    for (const char* name : {"waveform", "audio-wave", "audio-x-generic"}) {
        const QIcon themed = QIcon::fromTheme(QString::fromLatin1(name));
        if (!themed.isNull()) return themed;
    }
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(18);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(232, 234, 237));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("Qv"));
    return QIcon(pixmap);
}

StatusItem::StatusItem(AppDelegate& delegate) {
    tray_.setIcon(icon());
    tray_.setToolTip(QStringLiteral("Orbo Visualizer"));
    QObject::connect(menu_.addAction(QStringLiteral("Show Orbo Visualizer")), &QAction::triggered, &delegate,
                     &AppDelegate::showMainWindow);
    QObject::connect(menu_.addAction(QStringLiteral("Start Screen Saver Now")), &QAction::triggered,
                     &delegate, &AppDelegate::startSaverNow);
    menu_.addSeparator();
    QObject::connect(menu_.addAction(QStringLiteral("Quit Orbo Visualizer")), &QAction::triggered, &delegate,
                     &AppDelegate::quitApp);
    tray_.setContextMenu(&menu_);
    tray_.show();
}

} // namespace orbo
