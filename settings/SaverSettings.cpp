/*
 * Implements the saver-settings interface by forwarding each getter, setter and start to an
 * optional function. A getter without a function returns 0, false or an empty string, and a setter
 * or start without one does nothing. The stored variant reads and writes the settings store
 * directly and turns the store's per-key change notices into the interface's signals.
 */
#include "settings/SaverSettings.h"

#include "app/store/SettingsStore.h"

namespace orbo {

BoundSaverSettings::BoundSaverSettings(Functions functions, QObject* parent)
    : SaverSettings(parent), f_(std::move(functions)) {}

qint64 BoundSaverSettings::idleMinutes() const {
    // The empty check matters because calling an empty std::function throws
    // std::bad_function_call.
    return f_.idleMinutes ? f_.idleMinutes() : 0;
}

void BoundSaverSettings::setIdleMinutes(qint64 minutes) {
    if (f_.setIdleMinutes) f_.setIdleMinutes(minutes);
}

bool BoundSaverSettings::requirePassword() const {
    // "&&" short-circuits, so an empty function is never called and false is returned.
    return f_.requirePassword && f_.requirePassword();
}

void BoundSaverSettings::setRequirePassword(bool on) {
    if (f_.setRequirePassword) f_.setRequirePassword(on);
}

bool BoundSaverSettings::coverAllScreens() const {
    return f_.coverAllScreens && f_.coverAllScreens();
}

void BoundSaverSettings::setCoverAllScreens(bool on) {
    if (f_.setCoverAllScreens) f_.setCoverAllScreens(on);
}

QString BoundSaverSettings::notice() const {
    return f_.notice ? f_.notice() : QString();
}

QString BoundSaverSettings::authNote() const {
    return f_.authNote ? f_.authNote() : QString();
}

QString BoundSaverSettings::passwordNote() const {
    return f_.passwordNote ? f_.passwordNote() : QString();
}

void BoundSaverSettings::start() {
    if (f_.start) f_.start();
}

BoundSaverSettings* newStoredSaverSettings(SettingsStore& settings, std::function<void()> start,
                                           QObject* parent) {
    // The lambdas capture the store by reference, so the store must outlive the returned object.
    // The designated initializers must follow the order of the Functions fields, which is why
    // start comes before passwordNote. notice, authNote and passwordNote are left empty, so they
    // read as empty strings.
    auto* saver = new BoundSaverSettings(
        {.idleMinutes = [&settings] { return qint64(settings.integer(keys::saverIdleMinutes)); },
         .setIdleMinutes = [&settings](qint64 v) { settings.setValue(keys::saverIdleMinutes, v); },
         .requirePassword = [&settings] { return settings.boolean(keys::saverRequirePassword); },
         .setRequirePassword = [&settings](bool v) { settings.setValue(keys::saverRequirePassword, v); },
         .coverAllScreens = [&settings] { return settings.boolean(keys::saverAllScreens); },
         .setCoverAllScreens = [&settings](bool v) { settings.setValue(keys::saverAllScreens, v); },
         .notice = {},
         .authNote = {},
         .start = std::move(start),
         .passwordNote = {}},
        parent);
    // With saver as the context object, Qt drops the connection when saver is destroyed, so the
    // lambda's raw pointer is never used after deletion.
    QObject::connect(&settings, &SettingsStore::changed, saver, [saver](const QString& key) {
        // Keys other than the three saver keys are ignored. A write through a setter is signalled
        // only when the store itself reports the change.
        if (key == QLatin1String(keys::saverIdleMinutes)) emit saver->idleMinutesChanged();
        if (key == QLatin1String(keys::saverRequirePassword)) emit saver->requirePasswordChanged();
        if (key == QLatin1String(keys::saverAllScreens)) emit saver->coverAllScreensChanged();
    });
    return saver;
}

} // namespace orbo
