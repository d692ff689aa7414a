// Changes another program made to the settings file (a hand edit while the program runs) reach
// the objects that read their settings once: the model's input, output and channel pair, and
// the screen saver's three settings. The views re-read their keys on every change by themselves.
// While the screen saver runs, its own settings wait until it has ended: a file edit must not
// change how a running saver ends (a lock that no longer asks for the password).
#pragma once

namespace orbo {

class DisplayModel;
class SaverManager;
class SettingsStore;

// All three must outlive the program's event loop.
void followOutsideEdits(SettingsStore& settings, DisplayModel& display, SaverManager& saver);

} // namespace orbo
