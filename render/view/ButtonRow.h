// The row of pill buttons in the top-right corner of the controls: the settings panel on or
// off, the style menu, the toggles of the current style (colour drift and spin for the lobes;
// colour drift, 3D and spin for the ribbon) and full screen. Labels and lit states follow the
// settings; every action writes the settings.
#pragma once

#include "render/KnobWaveStyle.h"

#include <QWidget>
#include <functional>

namespace orbo {

class OverlayButton;
class SettingsStore;
class StyleMenu;

class ButtonRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int padding = 12;
    static constexpr int spacing = 8;

    explicit ButtonRow(SettingsStore& settings, QWidget* parent = nullptr);

    // The visible buttons, left to right.
    QList<OverlayButton*> visibleButtons() const;
    OverlayButton* button(const QString& objectName) const;
    StyleMenu& styleMenu() { return *styleMenu_; }

    // Re-reads the settings: which buttons show, their labels and lit states.
    void refresh();

signals:
    // The size of the row may have changed (labels, buttons shown).
    void resized();

private:
    OverlayButton* addButton(const char* name, std::function<void()> action);
    void toggle(const char* key);
    void toggleFullScreen();

    SettingsStore& settings_;
    OverlayButton* settingsButton_;
    StyleMenu* styleMenu_;
    OverlayButton* lobeDrift_;
    OverlayButton* lobeSpin_;
    OverlayButton* ribbonDrift_;
    OverlayButton* threeD_;
    OverlayButton* ribbonSpin_;
    OverlayButton* fullScreen_;
};

} // namespace orbo
