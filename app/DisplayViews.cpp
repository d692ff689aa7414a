#include "app/DisplayViews.h"

#include "audio/Clock.h"
#include "audio/DisplayModel.h"
#include "render/view/DisplayView.h"
#include "settings/AudioSettingsPanel.h"

namespace orbo {

DisplayView* newDisplayView(DisplayModel& display, Clock& clock, SettingsStore& settings, SaverFlags* saver,
                            bool secondary, QWidget* parent) {
    DisplayView::Inputs inputs;
    inputs.picture.level = [&display] { return double(display.level()); };
    inputs.picture.spectrum = [&display] { return display.spectrum(); };
    inputs.picture.samples = [&display] { return display.displaySamples(); };
    inputs.now = [&clock] { return clock.now(); };
    auto* view = new DisplayView(std::move(inputs), settings, saver, secondary, parent);
    view->setStatus(display.status());
    QObject::connect(&display, &DisplayModel::statusChanged, view,
                     [view, &display] { view->setStatus(display.status()); });
    return view;
}

AudioSettingsPanel* addSettingsPanel(DisplayView& view, DisplayModel& display, SaverSettings& saver,
                                     SettingsStore& settings) {
    if (view.secondary()) return nullptr;
    auto* panel = new AudioSettingsPanel(display, saver, settings);
    view.setControlsPanelTop(panel);
    return panel;
}

} // namespace orbo
