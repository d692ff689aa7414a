/*
 * A pill button whose click pops up a menu with one action per knob-wave style. Each action
 * carries its style's raw value as data, and triggering it writes that value to the settings. The
 * label and the tick follow from the stored style: refresh() re-reads it, and so does each opening
 * of the menu, so a value stored elsewhere shows up the next time the menu opens.
 */
#include "render/view/StyleMenu.h"

#include "render/KnobWaveStyle.h"
#include "render/StylePicture.h"
#include "render/ThemePalette.h"
#include "render/stored/StoredPicture.h"
#include "render/view/ControlsLog.h"
#include "store/SettingsStore.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace orbo {

namespace {

// A check mark drawn in the menu's text colour, as crisp as the screen allows.
QIcon checkmarkIcon(const QColor& colour, qreal dpr) {
    // The tick is laid out on a 16-point grid, and the pixmap has side × dpr device pixels (32 ×
    // 32 at a ratio of 2), so the icon stays sharp on a high-density screen.
    const int side = 16;
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tick;
    tick.moveTo(3.5, 8.5);
    tick.lineTo(6.5, 11.5);
    tick.lineTo(12.5, 4.5);
    painter.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
    return QIcon(pixmap);
}

} // namespace

StyleMenu::StyleMenu(SettingsStore& settings, QWidget* parent)
    : OverlayButton({}, parent), settings_(settings), menu_(this) {
    setObjectName(QStringLiteral("styleMenu"));
    // The menu is a window of its own: it takes the panel's colours whatever the desktop's.
    menu_.setPalette(render::Theme::qtPalette());
    menu_.setStyleSheet(render::Theme::popupOutline());
    connect(this, &QAbstractButton::clicked, this, &StyleMenu::openMenu);
    for (auto style : render::allKnobWaveStyles) {
        QAction* action = menu_.addAction(render::title(style));
        // The raw value stored here is what fillMenu compares with the stored style to decide
        // which action gets the tick.
        action->setData(render::rawValue(style));
        connect(action, &QAction::triggered, this,
                [this, style] { settings_.setValue(keys::knobWaveStyle, render::rawValue(style)); });
    }
    refresh();
}

void StyleMenu::refresh() {
    setState(QStringLiteral("Display: ") + render::title(render::storedStyle(settings_)), false);
    fillMenu();
}

void StyleMenu::fillMenu() {
    const QString current = render::rawValue(render::storedStyle(settings_));
    const QIcon tick = checkmarkIcon(menu_.palette().color(QPalette::Text), devicePixelRatioF());
    for (QAction* action : menu_.actions())
        action->setIcon(action->data().toString() == current ? tick : QIcon());
}

void StyleMenu::openMenu() {
    fillMenu();
    // Pops the menu up at the button's left edge, 2 points below its bottom.
    menu_.popup(mapToGlobal(QPoint(0, height() + 2)));
    if (lcControls().isDebugEnabled()) {
        for (QAction* action : menu_.actions()) {
            const QRect item = menu_.actionGeometry(action);
            qCDebug(lcControls).noquote() << "menu item" << action->text() << "at"
                                          << QRect(menu_.mapToGlobal(item.topLeft()), item.size());
        }
    }
}

} // namespace orbo
