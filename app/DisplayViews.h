// Display views fed by the display model: the main window's view and the screen saver's
// covers are made here, so the view itself never sees the model.
#pragma once

class QWidget;

namespace orbo {

class AudioSettingsPanel;
class Clock;
class DisplayModel;
class DisplayView;
class SaverFlags;
class SaverSettings;
class SettingsStore;

// A view that draws the model's picture at the clock's time and shows the model's status
// line. The model, the clock and the settings must outlive it.
DisplayView* newDisplayView(DisplayModel& display, Clock& clock, SettingsStore& settings, SaverFlags* saver,
                            bool secondary, QWidget* parent = nullptr);

// The audio settings panel on the model and the screen-saver settings, put at the top of the
// main view's controls; none on a secondary view. All three must outlive the view.
AudioSettingsPanel* addSettingsPanel(DisplayView& view, DisplayModel& display, SaverSettings& saver,
                                     SettingsStore& settings);

} // namespace orbo
