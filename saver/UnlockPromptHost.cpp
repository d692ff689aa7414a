// The unlock card's coming and going with the saver's promptShown.
#include "saver/UnlockPromptHost.h"

#include "saver/PasswordField.h"
#include "saver/SaverManager.h"
#include "saver/UnlockPrompt.h"

#include <QWidget>

namespace orbo {

UnlockPromptHost::UnlockPromptHost(SaverManager& saver, QWidget& view, SettingsStore& settings, Clock& clock)
    : QObject(&view), saver_(saver), view_(view), settings_(settings), clock_(clock) {
    connect(&saver_, &SaverFace::promptShownChanged, this, &UnlockPromptHost::follow);
    follow();
}

void UnlockPromptHost::follow() {
    if (saver_.promptShown() && !card_) {
        card_ = new UnlockPrompt(saver_, settings_, clock_, &view_);
        card_->show();
        card_->raise();
    } else if (!saver_.promptShown() && card_) {
        // The card may be closing from inside its own button: it goes at the next turn of the
        // event loop, its password at once.
        card_->field()->clear();
        card_->hide();
        card_->deleteLater();
        card_ = nullptr;
    }
}

UnlockPromptHost* attachUnlockPrompt(SaverManager& saver, QWidget& view, SettingsStore& settings,
                                     Clock& clock) {
    return new UnlockPromptHost(saver, view, settings, clock);
}

} // namespace orbo
