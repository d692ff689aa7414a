// The per-user store of every persisted setting: strict typed reads with the table's
// absent values, an existence test, writes and a change signal. Main thread only.
#pragma once

#include "app/store/SettingsKeys.h"

#include <QObject>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

namespace orbo {

class SettingsStore : public QObject {
    Q_OBJECT
public:
    // ReadOnly never changes the file in any way: tools read the user's settings so.
    enum class Access { ReadWrite, ReadOnly };

    // The user's own store: an INI file under the user's configuration folder
    // ($XDG_CONFIG_HOME/Orbo/OrboDisplay.ini).
    explicit SettingsStore(Access access = Access::ReadWrite);
    // A store kept in the given INI file; tests and tools use this for a private store.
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
    // value did not change.
    void setValue(const char* key, const QVariant& value);
    void remove(const char* key);
    void sync();

    QString fileName() const;
    // The backing store, for the few things that are not settings keys (the window frame).
    QSettings& backing() { return *settings_; }
    const QSettings& backing() const { return *settings_; }

    // What keeps the settings file from being read or saved, in words for the user; empty
    // when all is well. A file that cannot be read is left untouched and the settings live
    // in memory for this run; a file that cannot be written is retried at every change.
    const QString& problem() const { return problem_; }
    // The user's settings file: $XDG_CONFIG_HOME/Orbo/OrboDisplay.ini.
    static QString userFilePath();

    // Parses text as a value of the given type, strictly; none when it does not parse.
    static std::optional<QVariant> parse(const QVariant& stored, SettingType type);

signals:
    void changed(const QString& key);
    void problemChanged();

private:
    void open(const QString& path);
    void scheduleSave();
    void save();
    void setProblem(const QString& text);

    std::optional<QVariant> typed(const char* key, SettingType type) const;
    QVariant read(const char* key, SettingType type) const;

    std::unique_ptr<QSettings> settings_;
    QString path_; // the settings file
    Access access_;
    std::unique_ptr<QTemporaryDir> standIn_; // holds the settings while the file is unreadable
    bool savePending_ = false;
    QString problem_;
};

} // namespace orbo
