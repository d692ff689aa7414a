/*
 * Passes keys that the settings store reports as changed outside the program to the display model
 * or the screen saver manager, and writes a value only when it differs from what that object
 * holds. Model keys apply at once. Saver keys edited while the saver is active go into a set that
 * two connections share, and they are applied when the saver's activeChanged reports it inactive.
 */
#include "app/OutsideEdits.h"

#include "audio/DisplayModel.h"
#include "saver/SaverManager.h"
#include "store/SettingsStore.h"

#include <QLoggingCategory>
#include <QSet>
#include <memory>

namespace orbo {

namespace {

Q_LOGGING_CATEGORY(lcEdits, "orbo.app")

bool isSaverKey(const QString& key) {
    return key == QLatin1String(keys::saverIdleMinutes) || key == QLatin1String(keys::saverRequirePassword) ||
           key == QLatin1String(keys::saverAllScreens);
}

// Each setter writes the value back to the store; an unchanged value is left alone, so nothing
// is written for it.
void applySaverKey(const QString& key, SettingsStore& settings, SaverManager& saver) {
    if (key == QLatin1String(keys::saverIdleMinutes)) {
        if (const qint64 v = settings.integer(keys::saverIdleMinutes); v != saver.idleMinutes())
            saver.setIdleMinutes(v);
    } else if (key == QLatin1String(keys::saverRequirePassword)) {
        if (const bool v = settings.boolean(keys::saverRequirePassword); v != saver.requirePassword())
            saver.setRequirePassword(v);
    } else if (key == QLatin1String(keys::saverAllScreens)) {
        if (const bool v = settings.boolean(keys::saverAllScreens); v != saver.coverAllScreens())
            saver.setCoverAllScreens(v);
    }
}

// Keys other than the three model keys do nothing here, so every reported key can be passed in,
// saver keys included.
void applyModelKey(const QString& key, SettingsStore& settings, DisplayModel& display) {
    if (key == QLatin1String(keys::inputDeviceName)) {
        if (const QString v = settings.string(keys::inputDeviceName); v != display.deviceName())
            display.setDeviceName(v);
    } else if (key == QLatin1String(keys::outputDeviceName)) {
        if (const QString v = settings.string(keys::outputDeviceName); v != display.outputName())
            display.setOutputName(v);
    } else if (key == QLatin1String(keys::inputChannelPair)) {
        if (const qint64 v = settings.integer(keys::inputChannelPair); v != display.channelPair())
            display.setChannelPair(v);
    }
}

} // namespace

void followOutsideEdits(SettingsStore& settings, DisplayModel& display, SaverManager& saver) {
    // A set, so a key edited twice while the saver runs is applied only once.
    auto waiting = std::make_shared<QSet<QString>>(); // saver keys edited while it ran
    // The saver is the context object, so this connection ends when the saver is destroyed.
    QObject::connect(&settings, &SettingsStore::changedOutside, &saver,
                     [&settings, &display, &saver, waiting](const QStringList& keys) {
                         for (const QString& key : keys) {
                             // Model keys never wait: only saver keys depend on whether the saver
                             // is active.
                             applyModelKey(key, settings, display);
                             if (!isSaverKey(key)) continue;
                             if (saver.active()) {
                                 qCInfo(lcEdits).noquote()
                                     << key
                                     << "was changed in the file; it applies once the screen saver ends";
                                 waiting->insert(key);
                             } else {
                                 applySaverKey(key, settings, saver);
                             }
                         }
                     });
    QObject::connect(&saver, &SaverFace::activeChanged, &saver, [&settings, &saver, waiting] {
        // Runs on every change of the saver's state; it acts only when the saver has just stopped
        // and keys are waiting.
        if (saver.active() || waiting->isEmpty()) return;
        // std::exchange takes the keys and empties the set in one step. Each key applies the value
        // the store holds now, not the value it held at the time of the edit.
        for (const QString& key : std::exchange(*waiting, {}))
            applySaverKey(key, settings, saver);
    });
}

} // namespace orbo
