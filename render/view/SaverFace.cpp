/*
 * Keeps the screen saver's flags, settings and messages for the views and panel. Each setter
 * stores its value, writes the three persisted settings through to the store, and then emits its
 * signal.
 */
#include "render/view/SaverFace.h"

#include "store/SettingsStore.h"

namespace orbo {

// The three keys are read only here; this object does not listen to the store, so changes made to
// them elsewhere are not picked up.
SaverFace::SaverFace(SettingsStore& settings, QObject* parent)
    : QObject(parent), settings_(settings), idleMinutes_(settings.integer(keys::saverIdleMinutes)),
      requirePassword_(settings.boolean(keys::saverRequirePassword)),
      coverAllScreens_(settings.boolean(keys::saverAllScreens)) {}

void SaverFace::setActive(bool on) {
    active_ = on;
    emit activeChanged();
}

void SaverFace::setAuthenticating(bool on) {
    authenticating_ = on;
    emit authenticatingChanged();
}

void SaverFace::setPromptShown(bool on) {
    promptShown_ = on;
    emit promptShownChanged();
}

void SaverFace::setIdleMinutes(qint64 minutes) {
    idleMinutes_ = minutes;
    // The cached value and the store are both updated before the signal, so a listener sees the
    // new value whichever of them it reads.
    settings_.setValue(keys::saverIdleMinutes, minutes);
    emit idleMinutesChanged();
}

void SaverFace::setRequirePassword(bool on) {
    requirePassword_ = on;
    settings_.setValue(keys::saverRequirePassword, on);
    emit requirePasswordChanged();
}

void SaverFace::setCoverAllScreens(bool on) {
    coverAllScreens_ = on;
    settings_.setValue(keys::saverAllScreens, on);
    emit coverAllScreensChanged();
}

void SaverFace::setNotice(const QString& text) {
    notice_ = text;
    emit noticeChanged();
}

void SaverFace::setAuthNote(const QString& text) {
    authNote_ = text;
    emit authNoteChanged();
}

void SaverFace::setPasswordNote(const QString& text) {
    passwordNote_ = text;
    emit passwordNoteChanged();
}

} // namespace orbo
