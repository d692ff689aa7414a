/*
 * Feeds a DisplayView from the model through callables and builds its status line, and puts the
 * audio settings panel on the main view. newDisplayView gives the view only lambdas that read the
 * model and the clock by reference, and rebuilds the status line whenever the model's status, the
 * advisor's advice or the settings problem changes; addSettingsPanel is then called with the
 * finished view.
 */
#include "app/DisplayViews.h"

#include "audio/Clock.h"
#include "audio/DisplayModel.h"
#include "audio/SilenceAdvisor.h"
#include "render/view/DisplayView.h"
#include "settings/AudioSettingsPanel.h"
#include "store/SettingsStore.h"

namespace orbo {

DisplayView* newDisplayView(DisplayModel& display, Clock& clock, SettingsStore& settings, SaverFace* saver,
                            bool secondary, QWidget* parent, SilenceAdvisor* advisor) {
    DisplayView::Inputs inputs;
    inputs.picture.level = [&display] { return double(display.level()); };
    inputs.picture.spectrum = [&display] { return display.spectrum(); };
    inputs.picture.samples = [&display] { return display.displaySamples(); };
    inputs.now = [&clock] { return clock.now(); };
    auto* view = new DisplayView(std::move(inputs), settings, saver, secondary, parent);
    // The status line: what keeps the picture from moving, then what keeps the settings from
    // being read or saved.
    const auto showStatus = [view, &display, &settings, advisor] {
        QStringList lines;
        for (const QString& line :
             {display.status(), advisor ? advisor->statusLine() : QString(), settings.problem()})
            if (!line.isEmpty()) lines << line;
        view->setStatus(lines.join(QLatin1Char('\n')));
    };
    // Called once here so the view starts with the current status before any signal comes.
    showStatus();
    // The view is the context of each connection, so they end when the view is destroyed.
    QObject::connect(&display, &DisplayModel::statusChanged, view, showStatus);
    if (advisor) QObject::connect(advisor, &SilenceAdvisor::adviceChanged, view, showStatus);
    QObject::connect(&settings, &SettingsStore::problemChanged, view, showStatus);
    return view;
}

AudioSettingsPanel* addSettingsPanel(DisplayView& view, DisplayModel& display, SaverFace& saver,
                                     SettingsStore& settings) {
    if (view.secondary()) return nullptr;
    auto* panel = new AudioSettingsPanel(display, saver, settings);
    view.setControlsPanelTop(panel);
    // Set once now, then again each time the model reports a change.
    panel->setClipSaveStatus(display.clipSaveProblem());
    QObject::connect(&display, &DisplayModel::clipSaveProblemChanged, panel,
                     [panel, &display] { panel->setClipSaveStatus(display.clipSaveProblem()); });
    return panel;
}

} // namespace orbo
