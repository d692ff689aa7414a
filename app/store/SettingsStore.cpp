/*
 * Keeps the persisted settings in a QSettings INI file and reads them back strictly typed. The
 * constructor goes through open(), which checks the file with SettingsFile: an unreadable file is
 * left alone and a temporary file stands in, while an oversized or malformed one is moved aside
 * and replaced. Writes reach QSettings at once, and a zero-delay timer gathers them into one
 * save(), which syncs, rebuilds QSettings after an access error and sets or clears the problem
 * text. Reads go through parse(), which first turns the stored value into text.
 */
#include "app/store/SettingsStore.h"

#include "app/store/SettingsFile.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>
#include <cmath>

namespace orbo {

Q_LOGGING_CATEGORY(lcStore, "orbo.store")

namespace {

// The INI format keeps only text, so an in-process value and the same value read back
// after a restart must parse alike: reads always go through the stored text form.
std::optional<QString> storedText(const QVariant& stored) {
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
        // Numbers become their text, so an int 5 set in this run reads as "5", as it would from
        // the file; a double 2.5 stored for an Integer key then fails to parse and reads as
        // absent.
        return stored.toString();
    case QMetaType::QByteArray:
        return QString::fromUtf8(stored.toByteArray());
    default:
        return std::nullopt; // lists, maps and other shapes are no value of any key
    }
}

// The fallback for keys outside the table, or for a table key read as a type other than its own.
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

} // namespace

SettingsStore::SettingsStore(Access access) : SettingsStore(userFilePath(), access) {}

// ReadOnly skips open(), so the file is never checked, moved aside or rewritten, and save()
// returns early.
SettingsStore::SettingsStore(const QString& iniPath, Access access) : path_(iniPath), access_(access) {
    if (access_ == Access::ReadOnly)
        settings_ = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
    else
        open(iniPath);
}

SettingsStore::~SettingsStore() {
    // A change made just before destruction would otherwise be lost, since the queued timer call
    // dies with this object.
    if (savePending_) save();
}

QString SettingsStore::userFilePath() {
    // Where QSettings keeps a user-scope INI file of organisation "Orbo", application
    // "OrboDisplay".
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Orbo/OrboDisplay.ini");
}

void SettingsStore::open(const QString& path) {
    // A missing file gives no reason, so a first run goes on and creates the file normally.
    if (const auto reason = SettingsFile::readProblem(path)) {
        // Nothing is written over a file that cannot even be read: this run keeps its
        // settings in memory (a private file) and says so.
        qCWarning(lcStore).noquote() << "cannot read the settings file" << path << ":" << *reason;
        // While standIn_ exists, save() stops right after syncing, so the read problem set below
        // stays in place.
        standIn_ = std::make_unique<QTemporaryDir>();
        settings_ = std::make_unique<QSettings>(standIn_->filePath(QStringLiteral("OrboDisplay.ini")),
                                                QSettings::IniFormat);
        setProblem(
            QStringLiteral("Could not read the settings (%1: %2); changes last until the program ends.")
                .arg(path, *reason));
        return;
    }
    const auto keepAside = [&path](const char* why) {
        QString error;
        if (const auto kept = SettingsFile::moveAside(path, &error))
            qCWarning(lcStore).noquote() << "settings file" << path << why << "; kept as" << *kept;
        else
            qCWarning(lcStore).noquote()
                << "settings file" << path << why << "; could not keep it aside:" << error;
    };
    // An oversized file is moved aside before QSettings ever parses it; once the rename succeeds
    // the path is free and the store starts empty.
    if (QFileInfo(path).size() > SettingsFile::maxBytes) {
        keepAside("is too large to be a settings file");
        settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
        return;
    }
    settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // allKeys makes QSettings read the file, so status() afterwards reflects any format error; the
    // keys it did parse are kept for the rewrite.
    const QStringList keys = settings_->allKeys();
    if (settings_->status() != QSettings::FormatError) return;
    // Keep the original bytes, then start a fresh file with whatever could be read.
    std::vector<std::pair<QString, QVariant>> readable;
    for (const QString& key : keys)
        readable.emplace_back(key, settings_->value(key));
    // The values are already copied into readable, so the old object is dropped before the file is
    // renamed.
    settings_.reset();
    keepAside("could not be read cleanly");
    settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
    for (const auto& [key, value] : readable)
        settings_->setValue(key, value);
    // The recovered values live only in memory until this queued save writes the fresh file.
    scheduleSave();
}

void SettingsStore::scheduleSave() {
    // Many setValue calls in one pass of the event loop lead to a single save once control returns
    // to the loop.
    if (savePending_ || access_ == Access::ReadOnly) return;
    savePending_ = true;
    QTimer::singleShot(0, this, &SettingsStore::save);
}

void SettingsStore::save() {
    // Cleared first, so a change made from now on queues another save.
    savePending_ = false;
    if (access_ == Access::ReadOnly) return;
    settings_->sync();
    if (standIn_) return; // the file could not be read; its problem stands
    if (settings_->status() == QSettings::AccessError) {
        // QSettings keeps its first error for good: a fresh object with the same values tells
        // whether this save went through.
        auto fresh = std::make_unique<QSettings>(path_, QSettings::IniFormat);
        for (const QString& key : settings_->allKeys())
            fresh->setValue(key, settings_->value(key));
        fresh->sync();
        settings_ = std::move(fresh);
    }
    if (settings_->status() == QSettings::AccessError) {
        const QString reason = SettingsFile::writeProblem(path_);
        const QString text = QStringLiteral("Could not save the settings (%1: %2).").arg(path_, reason);
        // Retries happen at every change; the warning is logged only when the message text
        // changes.
        if (text != problem_)
            qCWarning(lcStore).noquote() << "cannot save the settings to" << path_ << ":" << reason;
        setProblem(text);
    } else if (!problem_.isEmpty()) {
        // standIn_ returns earlier, so any problem here is a save problem, and this successful
        // save clears it.
        qCInfo(lcStore).noquote() << "settings saved to" << path_ << "again";
        setProblem(QString());
    }
}

void SettingsStore::setProblem(const QString& text) {
    if (text == problem_) return;
    problem_ = text;
    emit problemChanged();
}

// Bool accepts only the exact texts "true" and "false", so "True" or "1" gives none. Integer trims
// spaces and reads base 10, so " 42 " gives 42 and "0x2A" gives none.
std::optional<QVariant> SettingsStore::parse(const QVariant& stored, SettingType type) {
    const auto text = storedText(stored);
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
    if (!settings_->contains(name)) return std::nullopt;
    return parse(settings_->value(name), type);
}

QVariant SettingsStore::value(const char* key) const {
    const auto row = findSettingKey(key);
    // A key outside the table gives an invalid QVariant; a table key always reads as its own type.
    if (!row) return {};
    return typed(key, row->type).value_or(row->absent);
}

QVariant SettingsStore::read(const char* key, SettingType type) const {
    const auto row = findSettingKey(key);
    // Reading an Integer table key as String falls back to an empty string, not to the key's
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

double SettingsStore::finiteReal(const char* key) const {
    const double v = real(key);
    if (std::isfinite(v)) return v;
    const auto row = findSettingKey(key);
    // Only a stored non-finite number gets here; absent and unparsable values were already
    // replaced in real().
    return row ? row->absent.toDouble() : 0.0;
}

bool SettingsStore::contains(const char* key) const {
    return settings_->contains(QString::fromLatin1(key));
}

void SettingsStore::setValue(const char* key, const QVariant& value) {
    settings_->setValue(QString::fromLatin1(key), value);
    scheduleSave();
    // Emitted after the write, so slots reading the key see the new value.
    emit changed(QString::fromLatin1(key));
}

void SettingsStore::remove(const char* key) {
    settings_->remove(QString::fromLatin1(key));
    scheduleSave();
    emit changed(QString::fromLatin1(key));
}

void SettingsStore::sync() {
    // Saves at once instead of waiting for the queued timer.
    save();
}

QString SettingsStore::fileName() const {
    return settings_->fileName();
}

} // namespace orbo
