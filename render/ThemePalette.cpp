/*
 * Builds Qt's palette and the popup border stylesheet from the Theme colours. Window, field and
 * button surfaces, primary and secondary text and the accents are assigned to palette roles. The
 * bevel shades are derived from the button colour.
 */
#include "render/ThemePalette.h"

#include "render/Theme.h"

namespace orbo::render::Theme {

QPalette qtPalette() {
    const QColor window = qcolor(bg), field = qcolor(Theme::base), button = qcolor(raised),
                 primary = qcolor(text), secondary = qcolor(muted);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, primary);
    palette.setColor(QPalette::Base, field);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, primary);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, primary);
    palette.setColor(QPalette::BrightText, Qt::white);
    // Light and Midlight are 40% and 20% lighter than the button colour, Mid and Dark 20% and 60%
    // darker.
    palette.setColor(QPalette::Light, button.lighter(140));
    palette.setColor(QPalette::Midlight, button.lighter(120));
    palette.setColor(QPalette::Mid, button.darker(120));
    palette.setColor(QPalette::Dark, button.darker(160));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::ToolTipBase, field);
    palette.setColor(QPalette::ToolTipText, primary);
    palette.setColor(QPalette::PlaceholderText, secondary);
    palette.setColor(QPalette::Highlight, qcolor(accent));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, qcolor(accentLine));
    // Disabled text in all three text roles uses the muted colour.
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, secondary);
    return palette;
}

// A 1-pixel border for menus and item views in accentLine at 80% opacity: red, green and blue as
// 0–255 integers, alpha from alphaF.
QString popupOutline() {
    const QColor line = qcolor(accentLine, 0.8);
    return QStringLiteral("QMenu, QAbstractItemView { border: 1px solid rgba(%1, %2, %3, %4); }")
        .arg(line.red())
        .arg(line.green())
        .arg(line.blue())
        .arg(line.alphaF());
}

} // namespace orbo::render::Theme
