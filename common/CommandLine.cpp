/*
 * Parses arguments and applies the shared --help, --version and usage-error conventions. parse
 * puts the program name in front of the arguments and hands them to QCommandLineParser. It returns
 * 0 after printing help or the version to stdout, exitUsage after usageError reports a parse
 * failure, and nothing when the caller should go on. parse looks up the "help" and "version"
 * options, so addStandardOptions must run on the parser first.
 */
#include "common/CommandLine.h"

#include "common/Version.h"

#include <cstdio>

namespace orbo::cli {

namespace {

// Flushes at once, so the text is written before the caller returns its exit code.
void print(FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

void addStandardOptions(QCommandLineParser& parser) {
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help and exit.")));
    parser.addOption(
        QCommandLineOption(QStringLiteral("version"), QStringLiteral("Show the version and exit.")));
}

std::optional<int> parse(QCommandLineParser& parser, const QStringList& arguments, const QString& program,
                         const QString& synopsis) {
    // QCommandLineParser takes the first entry as the program's own name.
    if (!parser.parse(QStringList{program} + arguments)) return usageError(program, parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        print(stdout, helpText(parser, program, synopsis));
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        // Only the first word of program is used, so "orbo-tool render" answers "orbo-tool
        // <version>".
        print(stdout, versionLine(program.section(QLatin1Char(' '), 0, 0)) + QLatin1Char('\n'));
        return 0;
    }
    return std::nullopt;
}

int usageError(const QString& program, const QString& message) {
    QString line = message.simplified(); // one line, whatever the message holds
    print(stderr, program + QStringLiteral(": ") + line + QLatin1Char('\n'));
    return exitUsage;
}

QString helpText(const QCommandLineParser& parser, const QString& program, const QString& synopsis) {
    QString text = parser.helpText();
    // The first line reads "Usage: <argv[0]> [options] ..." with argv[0] as the program was
    // started; the program's plain name (and the synopsis) take its place.
    static const QString usage = QStringLiteral("Usage: ");
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    if (!text.startsWith(usage) || lineEnd < 0) return text;
    if (!synopsis.isEmpty()) return text.replace(0, lineEnd, usage + program + QLatin1Char(' ') + synopsis);
    // Without a synopsis, only the started name is replaced. "Usage: /usr/bin/x [options]" with
    // program "x" becomes "Usage: x [options]". If no space follows the name on that line,
    // everything up to the newline is replaced.
    const qsizetype nameEnd = text.indexOf(QLatin1Char(' '), usage.size());
    return text.replace(0, nameEnd > 0 && nameEnd < lineEnd ? nameEnd : lineEnd, usage + program);
}

QString versionLine(const QString& name) {
    return name + QLatin1Char(' ') + QLatin1String(versionString);
}

} // namespace orbo::cli
