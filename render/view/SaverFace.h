// What the display views and the settings panel see of the screen saver. While `active` the
// pictures draw at most 30 frames a second, while `authenticating` they freeze, and
// `promptShown` asks the main view for the unlock card. The panel reads and writes the idle
// time and the password and cover choices (stored at once), shows the last unlock problem, the
// short log of unlock attempts and, where this program cannot lock the screen itself, who asks
// for the password instead, and offers "start now".
//
// The screen-saver controller is one of these. A face without a controller (a view in a test,
// the live benchmark) reads its flags as false, keeps the settings in the store and does not
// start. Every assignment notifies, also of an unchanged value.
#pragma once

#include <QObject>
#include <QString>

namespace orbo {

class SettingsStore;

class SaverFace : public QObject {
    Q_OBJECT
public:
    // Reads the three settings once; the store must outlive the face.
    explicit SaverFace(SettingsStore& settings, QObject* parent = nullptr);

    bool active() const { return active_; }
    void setActive(bool on);
    bool authenticating() const { return authenticating_; }
    void setAuthenticating(bool on);
    bool promptShown() const { return promptShown_; }
    void setPromptShown(bool on);

    // The settings, each written back to the store at once.
    qint64 idleMinutes() const { return idleMinutes_; }
    void setIdleMinutes(qint64 minutes);
    bool requirePassword() const { return requirePassword_; }
    void setRequirePassword(bool on);
    bool coverAllScreens() const { return coverAllScreens_; }
    void setCoverAllScreens(bool on);

    // The last unlock problem, the log of unlock attempts (one a line) and the text shown
    // beside "Require password to exit"; empty shows nothing.
    const QString& notice() const { return notice_; }
    void setNotice(const QString& text);
    const QString& authNote() const { return authNote_; }
    void setAuthNote(const QString& text);
    const QString& passwordNote() const { return passwordNote_; }
    void setPasswordNote(const QString& text);

    // Starts the screen saver now; the controller does it, a face alone does nothing.
    virtual void start() {}

signals:
    void activeChanged();
    void authenticatingChanged();
    void promptShownChanged();
    void idleMinutesChanged();
    void requirePasswordChanged();
    void coverAllScreensChanged();
    void noticeChanged();
    void authNoteChanged();
    void passwordNoteChanged();

private:
    SettingsStore& settings_;
    bool active_ = false;
    bool authenticating_ = false;
    bool promptShown_ = false;
    qint64 idleMinutes_ = 0;
    bool requirePassword_ = false;
    bool coverAllScreens_ = true;
    QString notice_;
    QString authNote_;
    QString passwordNote_;
};

} // namespace orbo
