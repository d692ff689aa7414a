// The per-user store of every persisted setting: strict typed reads with the table's
// absent values, an existence test, writes and a change signal. A write is in memory at once
// and in the file soon after (SettingsMirror: at most a few file writes a second, in the
// background); a change another program makes to the file comes back as the same change
// signal. Main thread only.
#pragma once

#include "store/SettingsKeys.h"

#include <QObject>
#include <QSettings>
#include <memory>

namespace orbo {

class SettingsMirror;

class SettingsStore : public QObject {
    Q_OBJECT
public:
    // ReadOnly never changes the file in any way: tools read the user's settings so.
    enum class Access { ReadWrite, ReadOnly };

    // The user's own store: an INI file under the user's configuration folder
    // ($XDG_CONFIG_HOME/Orbo/OrboDisplay.ini).
    explicit SettingsStore(Access access = Access::ReadWrite);
    // A store kept in the given INI file; tests and tools use this for a private store. The
    // writable stores of one file in one process share their values, so a write through one
    // is read through every other at once.
    explicit SettingsStore(const QString& iniPath, Access access = Access::ReadWrite);
    ~SettingsStore() override;

    // Strict typed reads: an absent key, or a stored value that does not parse as the
    // key's type, reads as the key's absent value. Keys that are not in the table read
    // with the neutral value of the requested type.
    QString string(const char* key) const;
    bool boolean(const char* key) const;
    qint64 integer(const char* key) const;
    double real(const char* key) const;
    // real(), except that a stored number that is not finite ("nan", "inf" typed into the
    // file) also reads as the absent value: it would poison any state it fed for good.
    double finiteReal(const char* key) const;
    // The value of any table key as the QVariant of its type (absent value included).
    QVariant value(const char* key) const;

    bool contains(const char* key) const;

    // Stores the value as given (no validation) and emits changed(key), also when the
    // value did not change. The file follows within writeIntervalMs.
    void setValue(const char* key, const QVariant& value);
    void remove(const char* key);
    // Writes a change that waits for its turn now, without waiting for the disk (a slider
    // was let go).
    void flush();
    // A value was written to backing(): it goes to the file like any other change.
    void backingChanged();
    // Writes what is not yet in the file and waits until it is on the disk (quit).
    void sync();

    // The settings file.
    QString fileName() const;
    // The backing store, for the few things that are not settings keys (the window frame).
    // Tell backingChanged() after writing to it: the file then follows as after setValue.
    QSettings& backing() { return *settings_; }
    const QSettings& backing() const { return *settings_; }

    // What keeps the settings file from being read or saved, in words for the user; empty
    // when all is well. A file that cannot be read is left untouched and the settings live
    // in memory for this run; a file that cannot be written is retried at every change.
    QString problem() const;
    // The user's settings file: $XDG_CONFIG_HOME/Orbo/OrboDisplay.ini.
    static QString userFilePath();

    // Parses text as a value of the given type, strictly; none when it does not parse.
    static std::optional<QVariant> parse(const QVariant& stored, SettingType type);

signals:
    // A key was written here, or changed in the file by another program.
    void changed(const QString& key);
    // Keys another program changed in the file (each has had its changed() too): objects that
    // read their settings once take them from here.
    void changedOutside(const QStringList& keys);
    void problemChanged();

private:
    std::optional<QVariant> typed(const char* key, SettingType type) const;
    QVariant read(const char* key, SettingType type) const;
    void changedOnDisk(const QStringList& keys);

    QString path_;                           // the settings file
    std::shared_ptr<SettingsMirror> mirror_; // none for a read-only store
    std::unique_ptr<QSettings> readOnly_;
    QSettings* settings_ = nullptr; // the values: the mirror's, or the read-only file's
};

} // namespace orbo
