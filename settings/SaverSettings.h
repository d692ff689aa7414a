// What the settings panel reads and writes of the screen-saver controller: the idle time,
// the password and cover choices, the unlock notice and log, and "start now". Each property
// has a change signal that fires on every assignment.
//
// BoundSaverSettings fills the interface from plain functions, so the panel can be wired to
// the controller (or, until there is one, to the stored settings) without knowing its type:
//
//     auto* saver = new BoundSaverSettings({
//         .idleMinutes = [m] { return m->idleMinutes(); },
//         .setIdleMinutes = [m](qint64 v) { m->setIdleMinutes(v); },
//         ... });
//     QObject::connect(m, &Controller::idleMinutesChanged, saver, &SaverSettings::idleMinutesChanged);
#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace orbo {

class SettingsStore;

class SaverSettings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual qint64 idleMinutes() const = 0;
    virtual void setIdleMinutes(qint64 minutes) = 0;
    virtual bool requirePassword() const = 0;
    virtual void setRequirePassword(bool on) = 0;
    virtual bool coverAllScreens() const = 0;
    virtual void setCoverAllScreens(bool on) = 0;
    // The last unlock problem, and the short log of unlock attempts; empty shows nothing.
    virtual QString notice() const = 0;
    virtual QString authNote() const = 0;
    // Who asks for the password where this program cannot lock the screen itself (a Wayland
    // session); empty where it can.
    virtual QString passwordNote() const = 0;
    // Starts the screen saver now.
    virtual void start() = 0;

signals:
    void idleMinutesChanged();
    void requirePasswordChanged();
    void coverAllScreensChanged();
    void noticeChanged();
    void authNoteChanged();
};

// The interface over plain functions. A missing getter reads the type's neutral value; a
// missing setter or start does nothing.
class BoundSaverSettings : public SaverSettings {
    Q_OBJECT
public:
    struct Functions {
        std::function<qint64()> idleMinutes;
        std::function<void(qint64)> setIdleMinutes;
        std::function<bool()> requirePassword;
        std::function<void(bool)> setRequirePassword;
        std::function<bool()> coverAllScreens;
        std::function<void(bool)> setCoverAllScreens;
        std::function<QString()> notice;
        std::function<QString()> authNote;
        std::function<void()> start;
        std::function<QString()> passwordNote;
    };

    explicit BoundSaverSettings(Functions functions, QObject* parent = nullptr);

    qint64 idleMinutes() const override;
    void setIdleMinutes(qint64 minutes) override;
    bool requirePassword() const override;
    void setRequirePassword(bool on) override;
    bool coverAllScreens() const override;
    void setCoverAllScreens(bool on) override;
    QString notice() const override;
    QString authNote() const override;
    QString passwordNote() const override;
    void start() override;

private:
    Functions f_;
};

// For a host without a screen-saver controller (the live benchmark): the three settings
// straight from the store ("saverIdleMinutes", "saverRequirePassword", "saverAllScreens",
// read at use, written at once, change signals from the store), no notice or log, and start
// as given.
BoundSaverSettings* newStoredSaverSettings(SettingsStore& settings, std::function<void()> start,
                                           QObject* parent = nullptr);

} // namespace orbo
