// The screen saver's observable flags, as the display views see them: while `active` the
// pictures draw at most 30 frames a second, while `authenticating` they freeze, and
// `promptShown` asks the main view for the unlock card. The screen-saver controller is one of
// these; a view without a controller reads them all as false.
#pragma once

#include <QObject>

namespace orbo {

class SaverFlags : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool active() const { return active_; }
    bool authenticating() const { return authenticating_; }
    bool promptShown() const { return promptShown_; }

    // Every assignment notifies, also of an unchanged value.
    void setActive(bool v) {
        active_ = v;
        emit activeChanged();
    }
    void setAuthenticating(bool v) {
        authenticating_ = v;
        emit authenticatingChanged();
    }
    void setPromptShown(bool v) {
        promptShown_ = v;
        emit promptShownChanged();
    }

signals:
    void activeChanged();
    void authenticatingChanged();
    void promptShownChanged();

private:
    bool active_ = false;
    bool authenticating_ = false;
    bool promptShown_ = false;
};

} // namespace orbo
