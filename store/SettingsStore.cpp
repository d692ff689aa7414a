/*
 * Reads and writes typed settings over one QSettings: either a private view of the INI file for a
 * read-only store, or the values of a SettingsMirror shared by every writable store of the same
 * absolute path. A typed read turns the stored variant into its text form, parses it strictly as
 * the requested type, and falls back to the key table's absent value or to a neutral value. A
 * write goes into the shared QSettings, tells the mirror so the file follows, and emits changed.
 * Edits made outside are reported by the mirror and come back as changed for each key, then as one
 * changedOutside.
 */
#include "store/SettingsStore.h"

#include "store/SettingsMirror.h"

#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <cmath>

namespace orbo {

namespace {

// The INI format keeps only text, so an in-process value and the same value read back
// after a restart must parse alike: reads always go through the stored text form.
std::optional<QString> storedText(const QVariant& stored) {
    // A value set in this process keeps its own type, while the same value read back from the file
    // is a string; both are turned into text here so they parse alike. For example, Bool true
    // becomes "true", which is exactly what parse accepts.
    switch (stored.typeId()) {
    case QMetaType::QString:
        return stored.toString();
    case QMetaType::Bool:
        return stored.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return stored.toString();
    case QMetaType::QByteArray:
        return QString::fromUtf8(stored.toByteArray());
    default:
        return std::nullopt; // lists, maps and other shapes are no value of any key
    }
}

// The fallback for a key that is not in the table, or that is read as a type other than the
// table's: an empty string, false, 0 or 0.0.
QVariant neutral(SettingType type) {
    switch (type) {
    case SettingType::String:
        return QString();
    case SettingType::Bool:
        return false;
    case SettingType::Integer:
        return qint64(0);
    case SettingType::Double:
        return 0.0;
    }
    return {};
}

// One mirror per file in the process, alive while a store uses it. Main thread only.
std::shared_ptr<SettingsMirror> sharedMirror(const QString& path) {
    // The map holds weak pointers, so a mirror ends with the last store that uses it (and writes
    // what is pending then). A later store of the same file gets a new mirror. Paths are made
    // absolute, so "a.ini" and "./a.ini" share one mirror.
    static QHash<QString, std::weak_ptr<SettingsMirror>> mirrors;
    const QString file = QFileInfo(path).absoluteFilePath();
    if (auto mirror = mirrors.value(file).lock()) return mirror;
    auto mirror = std::make_shared<SettingsMirror>(path);
    mirrors.insert(file, mirror);
    return mirror;
}

} // namespace

SettingsStore::SettingsStore(Access access) : SettingsStore(userFilePath(), access) {}

SettingsStore::SettingsStore(const QString& iniPath, Access access) : path_(iniPath) {
    // A read-only store has no mirror, so flush, sync and backingChanged do nothing and problem()
    // stays empty.
    if (access == Access::ReadOnly) {
        readOnly_ = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
        settings_ = readOnly_.get();
        return;
    }
    mirror_ = sharedMirror(iniPath);
    settings_ = &mirror_->values();
    // Outside changes go through changedOnDisk below, so each key gets its own changed() before
    // the list is passed on.
    connect(mirror_.get(), &SettingsMirror::problemChanged, this, &SettingsStore::problemChanged);
    connect(mirror_.get(), &SettingsMirror::changedOnDisk, this, &SettingsStore::changedOnDisk);
}

SettingsStore::~SettingsStore() = default; // the mirror writes what is pending

QString SettingsStore::userFilePath() {
    // Where QSettings keeps a user-scope INI file of organisation "Orbo", application
    // "OrboDisplay".
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Orbo/OrboDisplay.ini");
}

QString SettingsStore::problem() const {
    return mirror_ ? mirror_->problem() : QString();
}

void SettingsStore::changedOnDisk(const QStringList& keys) {
    for (const QString& key : keys)
        emit changed(key);
    emit changedOutside(keys);
}

std::optional<QVariant> SettingsStore::parse(const QVariant& stored, SettingType type) {
    const auto text = storedText(stored);
    // A list or map stored under the key never parses, so it reads as the fallback.
    if (!text) return std::nullopt;
    switch (type) {
    case SettingType::String:
        return QVariant(*text);
    case SettingType::Bool:
        if (*text == QLatin1String("true")) return QVariant(true);
        if (*text == QLatin1String("false")) return QVariant(false);
        return std::nullopt;
    case SettingType::Integer: {
        bool ok = false;
        const qint64 v = text->trimmed().toLongLong(&ok, 10);
        return ok ? std::optional<QVariant>(QVariant(v)) : std::nullopt;
    }
    case SettingType::Double: {
        bool ok = false;
        const double v = text->trimmed().toDouble(&ok);
        return ok ? std::optional<QVariant>(QVariant(v)) : std::nullopt;
    }
    }
    return std::nullopt;
}

std::optional<QVariant> SettingsStore::typed(const char* key, SettingType type) const {
    const QString name = QString::fromLatin1(key);
    // An absent key gives none instead of parsing an empty variant, so the caller chooses the
    // fallback.
    if (!settings_->contains(name)) return std::nullopt;
    return parse(settings_->value(name), type);
}

QVariant SettingsStore::value(const char* key) const {
    const auto row = findSettingKey(key);
    // A key that is not in the table gives an invalid QVariant; a table key is read as the table's
    // type.
    if (!row) return {};
    return typed(key, row->type).value_or(row->absent);
}

QVariant SettingsStore::read(const char* key, SettingType type) const {
    const auto row = findSettingKey(key);
    // The table's absent value applies only when the requested type matches the table's. For
    // example, integer() on a key the table lists as Double falls back to 0, not to that key's
    // absent value.
    const QVariant fallback = (row && row->type == type) ? row->absent : neutral(type);
    return typed(key, type).value_or(fallback);
}

QString SettingsStore::string(const char* key) const {
    return read(key, SettingType::String).toString();
}
bool SettingsStore::boolean(const char* key) const {
    return read(key, SettingType::Bool).toBool();
}
qint64 SettingsStore::integer(const char* key) const {
    return read(key, SettingType::Integer).toLongLong();
}
double SettingsStore::real(const char* key) const {
    return read(key, SettingType::Double).toDouble();
}

// A stored "nan" or "inf" parses as a double, so real() returns it. Any such value falls back to
// the table's absent value, or to 0.0 for a key that is not in the table.
double SettingsStore::finiteReal(const char* key) const {
    const double v = real(key);
    if (std::isfinite(v)) return v;
    const auto row = findSettingKey(key);
    return row ? row->absent.toDouble() : 0.0;
}

bool SettingsStore::contains(const char* key) const {
    return settings_->contains(QString::fromLatin1(key));
}

// The value is stored as given; a later typed read parses its text form and may fall back. The
// mirror is told and changed is emitted even when the value is the same as before.
void SettingsStore::setValue(const char* key, const QVariant& value) {
    settings_->setValue(QString::fromLatin1(key), value);
    if (mirror_) mirror_->changed();
    emit changed(QString::fromLatin1(key));
}

void SettingsStore::remove(const char* key) {
    settings_->remove(QString::fromLatin1(key));
    if (mirror_) mirror_->changed();
    emit changed(QString::fromLatin1(key));
}

// Writes only if a change is pending, and does not wait for the worker; sync below waits.
void SettingsStore::flush() {
    if (mirror_) mirror_->writePending();
}

void SettingsStore::backingChanged() {
    if (mirror_) mirror_->changed();
}

void SettingsStore::sync() {
    if (mirror_) mirror_->sync();
}

// The path as it was given, not made absolute.
QString SettingsStore::fileName() const {
    return path_;
}

} // namespace orbo
