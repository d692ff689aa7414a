// The style menu of the on-screen controls: an unlit pill reading "Display: <title>" that
// opens a menu of the seven styles, the current one ticked. Picking one stores its raw value
// in "knobWaveStyle".
#pragma once

#include "render/view/OverlayButton.h"

#include <QMenu>

namespace orbo {

class SettingsStore;

class StyleMenu : public OverlayButton {
    Q_OBJECT
public:
    StyleMenu(SettingsStore& settings, QWidget* parent = nullptr);

    QMenu& menu() { return menu_; }
    // Re-reads the stored style: the label and the ticked item.
    void refresh();

private:
    void openMenu();
    void fillMenu();

    SettingsStore& settings_;
    QMenu menu_;
};

} // namespace orbo
