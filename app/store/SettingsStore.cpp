#include "app/store/SettingsStore.h"

#include <cmath>

namespace orbo {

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
        return stored.toString();
    case QMetaType::QByteArray:
        return QString::fromUtf8(stored.toByteArray());
    default:
        return std::nullopt; // lists, maps and other shapes are no value of any key
    }
}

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

SettingsStore::SettingsStore(QObject* parent)
    : QObject(parent),
      settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            QStringLiteral("Orbo"), QStringLiteral("OrboDisplay"))) {}

SettingsStore::SettingsStore(const QString& iniPath, QObject* parent)
    : QObject(parent), settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

SettingsStore::~SettingsStore() = default;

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
    if (!row) return {};
    return typed(key, row->type).value_or(row->absent);
}

QVariant SettingsStore::read(const char* key, SettingType type) const {
    const auto row = findSettingKey(key);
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
    return row ? row->absent.toDouble() : 0.0;
}

bool SettingsStore::contains(const char* key) const {
    return settings_->contains(QString::fromLatin1(key));
}

void SettingsStore::setValue(const char* key, const QVariant& value) {
    settings_->setValue(QString::fromLatin1(key), value);
    emit changed(QString::fromLatin1(key));
}

void SettingsStore::remove(const char* key) {
    settings_->remove(QString::fromLatin1(key));
    emit changed(QString::fromLatin1(key));
}

void SettingsStore::sync() {
    settings_->sync();
}

QString SettingsStore::fileName() const {
    return settings_->fileName();
}

} // namespace orbo
