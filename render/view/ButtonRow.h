// The row of pill buttons in the top-right corner of the controls: the settings panel on or
// off, the style menu, the toggles of the current style (colour drift and spin for the lobes;
// colour drift, 3D and spin for the ribbon) and full screen. Labels and lit states follow the
// settings; every action writes the settings. Where the room the row is given is too narrow
// for one line, the buttons wrap onto further lines, shared out evenly, each right-aligned,
// in their order.
#pragma once

#include "render/KnobWaveStyle.h"

#include <QWidget>
#include <functional>
#include <limits>
#include <vector>

namespace orbo {

class OverlayButton;
class SettingsStore;
class StyleMenu;

class ButtonRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int padding = 12;
    static constexpr int spacing = 8; // between buttons, and between lines

    explicit ButtonRow(SettingsStore& settings, QWidget* parent = nullptr);

    // The visible buttons, left to right.
    QList<OverlayButton*> visibleButtons() const;
    OverlayButton* button(const QString& objectName) const;
    StyleMenu& styleMenu() { return *styleMenu_; }

    // Lays the buttons out within this width (padding included) and takes the size they need.
    void setMaxWidth(int width);
    // The narrowest the row can be: its widest button and the padding around it.
    int narrowestWidth() const;

    // Re-reads the settings: which buttons show, their labels and lit states.
    void refresh();

signals:
    // The size of the row may have changed (labels, buttons shown).
    void resized();

private:
    OverlayButton* addButton(const char* name, std::function<void()> action);
    void toggle(const char* key);
    void toggleFullScreen();
    void arrange();

    SettingsStore& settings_;
    std::vector<OverlayButton*> buttons_; // left to right
    OverlayButton* settingsButton_;
    StyleMenu* styleMenu_;
    OverlayButton* lobeDrift_;
    OverlayButton* lobeSpin_;
    OverlayButton* ribbonDrift_;
    OverlayButton* threeD_;
    OverlayButton* ribbonSpin_;
    OverlayButton* fullScreen_;
    int maxWidth_ = std::numeric_limits<int>::max();
};

// How many items of the given widths go on each line, in order, when a line holds items
// spacing apart within room: as few lines as will do, with the items shared out evenly where
// they fit so; an item wider than room has a line of its own.
std::vector<int> lineCounts(const std::vector<int>& widths, int room, int spacing);

} // namespace orbo
