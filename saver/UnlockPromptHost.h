// Puts a new unlock card over the main display view whenever the saver shows the prompt, and
// takes it away (its field wiped at once) when the prompt closes. Only the main view gets one;
// the covers on the other screens never do.
//
//   attachUnlockPrompt(saver, *mainView, settings, clock);   // lives as long as the view
#pragma once

#include "saver/UnlockPrompt.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace orbo {

class Clock;
class SaverManager;
class SettingsStore;

class UnlockPromptHost : public QObject {
    Q_OBJECT
public:
    UnlockPromptHost(SaverManager& saver, QWidget& view, SettingsStore& settings, Clock& clock);

    // The card on screen now, if any.
    UnlockPrompt* card() const { return card_; }

private:
    void follow();

    SaverManager& saver_;
    QWidget& view_;
    SettingsStore& settings_;
    Clock& clock_;
    QPointer<UnlockPrompt> card_;
};

// Makes the host a child of the view.
UnlockPromptHost* attachUnlockPrompt(SaverManager& saver, QWidget& view, SettingsStore& settings,
                                     Clock& clock);

} // namespace orbo
