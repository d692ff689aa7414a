// Display views fed by the display model: the main window's view and the screen saver's
// covers are made here, so the view itself never sees the model.
#pragma once

class QWidget;

namespace orbo {

class AudioSettingsPanel;
class Clock;
class DisplayModel;
class DisplayView;
class SaverFace;
class SettingsStore;
class SilenceAdvisor;

// A view that draws the model's picture at the clock's time; its status line shows the
// model's status, the advice for a silent input (when an advisor is given) and the settings
// file's problem. The model, the clock, the settings and the advisor must outlive it.
DisplayView* newDisplayView(DisplayModel& display, Clock& clock, SettingsStore& settings, SaverFace* saver,
                            bool secondary, QWidget* parent = nullptr, SilenceAdvisor* advisor = nullptr);

// The audio settings panel on the model and the screen-saver settings, put at the top of the
// main view's controls; none on a secondary view. Its samples row also says when the learned
// clips cannot be saved. All three must outlive the view.
AudioSettingsPanel* addSettingsPanel(DisplayView& view, DisplayModel& display, SaverFace& saver,
                                     SettingsStore& settings);

} // namespace orbo
