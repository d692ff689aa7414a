/*
 * Builds a corner row of overlay buttons, each of which flips or sets keys in the settings store
 * when clicked. The store's changed signal calls refresh for a fixed list of keys. refresh rereads
 * those settings, relabels the buttons, shows only those for the current style, lays the row out
 * again and then emits resized. Layout goes through lineCounts, which splits the visible buttons
 * into lines within maxWidth_; arrange then sizes the widget and places each line right-aligned.
 */
#include "render/view/ButtonRow.h"

#include "render/StylePicture.h"
#include "render/stored/StoredPicture.h"
#include "render/view/OverlayButton.h"
#include "render/view/PictureScreen.h"
#include "render/view/StyleMenu.h"
#include "store/SettingsStore.h"

#include <QApplication>
#include <algorithm>

namespace orbo {

namespace {
QString onOff(const char* name, bool on) {
    return QString::fromUtf8(name) + (on ? QStringLiteral(": on") : QStringLiteral(": off"));
}
QStringList bothOf(const char* name) {
    return {onOff(name, true), onOff(name, false)};
}
} // namespace

namespace {
// Greedy: each line takes items while they fit.
std::vector<int> fillLines(const std::vector<int>& widths, int room, int spacing) {
    // A button wider than the room still gets a line of its own. Example: widths 50, 50, 50 with
    // room 120 and spacing 10 give lines of 2 and 1.
    std::vector<int> counts;
    int used = 0;
    for (const int width : widths) {
        if (!counts.empty() && used + spacing + width <= room) {
            ++counts.back();
            used += spacing + width;
        } else {
            counts.push_back(1);
            used = width;
        }
    }
    return counts;
}
} // namespace

std::vector<int> lineCounts(const std::vector<int>& widths, int room, int spacing) {
    // As few lines as the room allows; on them, where they fit so, the buttons shared out
    // evenly, the first lines taking one more (no button left alone on a last line when the
    // lines above could share).
    const auto fewest = fillLines(widths, room, spacing);
    const int lines = int(fewest.size());
    std::vector<int> even;
    for (int line = 0, first = 0; line < lines; ++line) {
        // Each line takes ceil(remaining / lines left). Example: four buttons of 50 with room 170
        // and spacing 10 fill greedily as 3 and 1; this gives 2 and 2 instead.
        const int count = (int(widths.size()) - first + lines - line - 1) / (lines - line);
        int used = spacing * (count - 1);
        for (int i = first; i < first + count; ++i)
            used += widths[i];
        // A single button wider than the room does not force the fallback. Any fuller line that
        // overflows does.
        if (used > room && count > 1) return fewest;
        even.push_back(count);
        first += count;
    }
    return even;
}

// The order buttons enter buttons_ is the order they are laid out in.
ButtonRow::ButtonRow(SettingsStore& settings, QWidget* parent) : QWidget(parent), settings_(settings) {
    settingsButton_ = addButton("settings", [this] { toggle(keys::settingsPanelShown); });
    settingsButton_->setLabels({QStringLiteral("Settings: shown"), QStringLiteral("Settings: hidden")});
    styleMenu_ = new StyleMenu(settings_, this);
    buttons_.push_back(styleMenu_);
    // The lobe and ribbon drift buttons flip the same key; only one of them is shown at a time.
    lobeDrift_ = addButton("lobeDrift", [this] { toggle(keys::ribbonWindowDrift); });
    lobeSpin_ = addButton("lobeSpin", [this] { toggle(keys::lobeSpinOn); });
    ribbonDrift_ = addButton("ribbonDrift", [this] { toggle(keys::ribbonWindowDrift); });
    threeD_ = addButton("threeD", [this] {
        // From flat: the still tube. From the tube or the spin: back to flat, spin off too.
        const bool on =
            settings_.boolean(keys::ribbonWindowTube) || settings_.boolean(keys::ribbonWindowSpinOn);
        if (!on) {
            settings_.setValue(keys::ribbonWindowTube, true);
        } else {
            settings_.setValue(keys::ribbonWindowTube, false);
            settings_.setValue(keys::ribbonWindowSpinOn, false);
        }
    });
    ribbonSpin_ = addButton("ribbonSpin", [this] {
        // Spinning shows the tube, so turning spin on turns 3D on as well.
        const bool spin = !settings_.boolean(keys::ribbonWindowSpinOn);
        settings_.setValue(keys::ribbonWindowSpinOn, spin);
        if (spin) settings_.setValue(keys::ribbonWindowTube, true);
    });
    fullScreen_ = addButton("fullScreen", [this] { toggleFullScreen(); });
    for (OverlayButton* drift : {lobeDrift_, ribbonDrift_})
        drift->setLabels(bothOf("Colour drift"));
    for (OverlayButton* spin : {lobeSpin_, ribbonSpin_})
        spin->setLabels(bothOf("Spin"));
    threeD_->setLabels(bothOf("3D"));

    // The list is built once, and only these keys trigger a refresh.
    connect(&settings_, &SettingsStore::changed, this, [this](const QString& key) {
        static const QStringList watched = {keys::settingsPanelShown, keys::knobWaveStyle,
                                            keys::ribbonWindowDrift,  keys::lobeSpinOn,
                                            keys::ribbonWindowTube,   keys::ribbonWindowSpinOn};
        if (watched.contains(key)) refresh();
    });
    refresh();
}

OverlayButton* ButtonRow::addButton(const char* name, std::function<void()> action) {
    auto* button = new OverlayButton({}, this);
    button->setObjectName(QString::fromLatin1(name));
    // `this` is the receiver context, so the connection ends when the row is destroyed.
    connect(button, &QAbstractButton::clicked, this, std::move(action));
    buttons_.push_back(button);
    return button;
}

void ButtonRow::toggle(const char* key) {
    settings_.setValue(key, !settings_.boolean(key));
}

void ButtonRow::toggleFullScreen() {
    // The window that has the keyboard, or this view's own window when none has.
    QWidget* window = QApplication::activeWindow();
    if (!window) window = this->window();
    PictureScreen::toggleFullScreen(window, settings_);
}

void ButtonRow::refresh() {
    const auto style = render::storedStyle(settings_);
    const bool contours = style == render::KnobWaveStyle::contours;
    const bool ribbon = style == render::KnobWaveStyle::ribbon;
    const bool panelShown = settings_.boolean(keys::settingsPanelShown);
    const bool drift = settings_.boolean(keys::ribbonWindowDrift);
    const bool lobeSpin = settings_.boolean(keys::lobeSpinOn);
    const bool tube = settings_.boolean(keys::ribbonWindowTube);
    const bool spin = settings_.boolean(keys::ribbonWindowSpinOn);

    settingsButton_->setState(
        panelShown ? QStringLiteral("Settings: shown") : QStringLiteral("Settings: hidden"), panelShown);
    styleMenu_->refresh();
    lobeDrift_->setState(onOff("Colour drift", drift), drift);
    lobeSpin_->setState(onOff("Spin", lobeSpin), lobeSpin);
    ribbonDrift_->setState(onOff("Colour drift", drift), drift);
    // 3D reads as on for the tube or the spin, which is the same test the 3D button's action uses.
    threeD_->setState(onOff("3D", tube || spin), tube || spin);
    ribbonSpin_->setState(onOff("Spin", spin), spin);
    fullScreen_->setState(QStringLiteral("Full screen"), false);

    lobeDrift_->setVisible(contours);
    lobeSpin_->setVisible(contours);
    ribbonDrift_->setVisible(ribbon);
    threeD_->setVisible(ribbon);
    ribbonSpin_->setVisible(ribbon);
    arrange();
    // resized is emitted after arrange, so listeners see the new fixed size.
    emit resized();
}

void ButtonRow::setMaxWidth(int width) {
    maxWidth_ = width;
    arrange();
}

// The narrowest the row can get is one button per line.
int ButtonRow::narrowestWidth() const {
    int widest = 0;
    for (const OverlayButton* button : visibleButtons())
        widest = std::max(widest, button->sizeHint().width());
    return widest + 2 * padding;
}

void ButtonRow::arrange() {
    const auto shown = visibleButtons();
    std::vector<int> widths;
    int lineHeight = 0;
    for (const OverlayButton* button : shown) {
        widths.push_back(button->sizeHint().width());
        lineHeight = std::max(lineHeight, button->sizeHint().height());
    }
    const auto counts = lineCounts(widths, maxWidth_ - 2 * padding, spacing);
    std::vector<int> lineWidths;
    for (std::size_t first = 0; const int count : counts) {
        int width = spacing * (count - 1);
        for (int i = 0; i < count; ++i)
            width += widths[first + i];
        lineWidths.push_back(width);
        first += count;
    }
    const int inner = lineWidths.empty() ? 0 : *std::max_element(lineWidths.begin(), lineWidths.end());
    const int lines = int(counts.size());
    // With no visible buttons, counts is empty, and the max keeps the height at just the padding.
    setFixedSize(inner + 2 * padding, lines * lineHeight + std::max(lines - 1, 0) * spacing + 2 * padding);
    // Each line right-aligned, so the row keeps to the corner.
    std::size_t index = 0;
    for (int line = 0; line < lines; ++line) {
        // Each line starts where it ends flush with the widest line.
        int x = padding + inner - lineWidths[line];
        const int y = padding + line * (lineHeight + spacing);
        for (int i = 0; i < counts[line]; ++i, ++index) {
            OverlayButton* button = shown[int(index)];
            const QSize size = button->sizeHint();
            button->setGeometry(x, y + (lineHeight - size.height()) / 2, size.width(), size.height());
            x += size.width() + spacing;
        }
    }
}

QList<OverlayButton*> ButtonRow::visibleButtons() const {
    QList<OverlayButton*> shown;
    // isHidden is true only for buttons hidden explicitly. Buttons count even while the row itself
    // is not yet shown.
    for (OverlayButton* button : buttons_)
        if (!button->isHidden()) shown << button;
    return shown;
}

// Looks the button up by the object name addButton gave it, searching direct children only.
OverlayButton* ButtonRow::button(const QString& objectName) const {
    return findChild<OverlayButton*>(objectName, Qt::FindDirectChildrenOnly);
}

} // namespace orbo
