// The README's settings table says what the store's key table says: every key once, with
// its type and its default, and no key the store does not know.
#include "store/SettingsKeys.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>
#include <map>

using namespace orbo;

namespace {

// Reads the settings table out of the README and checks it against the store's key table in both
// directions. readmeSettings parses the rows below the table's exact header into a map by key.
// readmeDefault turns each row's default text back into a value of the key's type, and typeName
// gives the word a row must show in its Type column. The test walks settingKeys() to check each
// key's row, then walks the parsed rows so that a documented key the store cannot find also fails.
struct ReadmeRow {
    QString type;
    QString defaultText;
    QString meaning;
};

// The rows of the table whose header is "| Key | Type | Default | Meaning |", by key.
std::map<QString, ReadmeRow> readmeSettings(QString& error) {
    QFile file(QStringLiteral(ORBO_README));
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1").arg(file.fileName());
        return {};
    }
    // The header is found by an exact whole-line match, and the first such line is the one used.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    std::map<QString, ReadmeRow> rows;
    const qsizetype header = lines.indexOf(QStringLiteral("| Key | Type | Default | Meaning |"));
    if (header < 0) {
        error = QStringLiteral("no settings table in the README");
        return {};
    }
    // One row holds a backticked word as key, a single-word type, the shortest default up to the
    // next " | ", and the rest of the line as meaning; "| `volume` | integer | 50 | Output level
    // |" gives volume, integer, 50 and Output level.
    static const QRegularExpression row(QStringLiteral("^\\| `(\\w+)` \\| (\\w+) \\| (.+?) \\| (.+) \\|$"));
    // Rows start two lines below the header, past the separator line, and end at the first line
    // not starting with '|', so a blank line closes the table.
    for (qsizetype i = header + 2; i < lines.size() && lines[i].startsWith(QLatin1Char('|')); ++i) {
        const auto match = row.match(lines[i]);
        if (!match.hasMatch()) {
            error = QStringLiteral("README line %1 is no settings row: %2").arg(i + 1).arg(lines[i]);
            return {};
        }
        // A duplicate records an error but parsing goes on, and the later row replaces the earlier
        // one; the test then fails on the error before comparing anything.
        if (rows.count(match.captured(1)))
            error = QStringLiteral("%1 is listed twice").arg(match.captured(1));
        rows[match.captured(1)] = {match.captured(2), match.captured(3), match.captured(4)};
    }
    return rows;
}

// A value outside the four named types yields an empty string, which no row can match because the
// row pattern needs at least one word character in the Type column.
QString typeName(SettingType type) {
    switch (type) {
    case SettingType::String:
        return QStringLiteral("string");
    case SettingType::Bool:
        return QStringLiteral("bool");
    case SettingType::Integer:
        return QStringLiteral("integer");
    case SettingType::Double:
        return QStringLiteral("double");
    }
    return {};
}

// The README writes an empty string as "(empty)", a string as `text`, numbers and bools plainly.
QVariant readmeDefault(const QString& text, SettingType type, bool& ok) {
    ok = true;
    switch (type) {
    case SettingType::String:
        if (text == QLatin1String("(empty)")) return QString();
        // A quoted default needs more than its two backticks, so "``" is refused and an empty
        // default must be written "(empty)"; "`abc`" has size 5, and mid(1, 3) yields abc.
        ok = text.size() > 2 && text.startsWith(QLatin1Char('`')) && text.endsWith(QLatin1Char('`'));
        return text.mid(1, text.size() - 2);
    case SettingType::Bool:
        ok = text == QLatin1String("true") || text == QLatin1String("false");
        return text == QLatin1String("true");
    case SettingType::Integer:
        // toLongLong clears ok on text such as 1.5 or 48k.
        return text.toLongLong(&ok);
    case SettingType::Double:
        return text.toDouble(&ok);
    }
    ok = false;
    return {};
}

TEST(ReadmeSettingsTest, TableMatchesTheStoresKeys) {
    QString error;
    const auto rows = readmeSettings(error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    for (const SettingKey& key : settingKeys()) {
        const QString name = QLatin1String(key.name);
        const auto row = rows.find(name);
        if (row == rows.end()) {
            ADD_FAILURE() << key.name << " is missing from the README's settings table";
            continue;
        }
        EXPECT_EQ(row->second.type.toStdString(), typeName(key.type).toStdString()) << key.name;
        bool ok = false;
        const QVariant documented = readmeDefault(row->second.defaultText, key.type, ok);
        EXPECT_TRUE(ok) << key.name << ": default '" << row->second.defaultText.toStdString() << "' is no "
                        << typeName(key.type).toStdString();
        // Both sides are compared by their QVariant string form, so the parsed value only has to
        // print the same as key.absent, not share its variant type; true prints as "true" and
        // 48000 as "48000".
        if (ok) {
            EXPECT_EQ(documented.toString().toStdString(), key.absent.toString().toStdString()) << key.name;
        }
        EXPECT_FALSE(row->second.meaning.trimmed().isEmpty()) << key.name << " has no meaning";
    }
    // The reverse pass makes every README row name a key findSettingKey knows, so a stale row
    // fails even when all store keys are documented.
    for (const auto& [name, row] : rows)
        EXPECT_TRUE(findSettingKey(name.toStdString()))
            << name.toStdString() << " is no setting of the store";
}

} // namespace
