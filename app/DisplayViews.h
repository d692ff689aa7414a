// Display views fed by the display model: the main window's view and the screen saver's
// covers are made here, so the view itself never sees the model.
#pragma once

class QWidget;

namespace orbo {

class Clock;
class DisplayModel;
class DisplayView;
class SaverFlags;
class SettingsStore;

// A view that draws the model's picture at the clock's time; its status line shows the
// model's status and the settings file's problem. The model, the clock and the settings must
// outlive it.
DisplayView* newDisplayView(DisplayModel& display, Clock& clock, SettingsStore& settings, SaverFlags* saver,
                            bool secondary, QWidget* parent = nullptr);

} // namespace orbo
