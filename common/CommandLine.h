// The command-line conventions every Orbo program follows: --help prints the usage on stdout
// and exits 0, --version prints "<name> <version>" and exits 0, and a usage error is one
// line on stderr with exit code 2. Options are read with QCommandLineParser, so "--at=0.5"
// and "--at 0.5" mean the same.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>

namespace orbo::cli {

inline constexpr int exitUsage = 2;

// Adds -h/--help and --version to the parser (instead of Qt's own, whose help also lists
// Qt's options and whose version needs an application object).
void addStandardOptions(QCommandLineParser& parser);

// Reads `arguments` (without the program name). Returns the exit code when the program
// should end now: 0 after --help or --version, exitUsage after a usage error (reported on
// stderr). `program` is the name to show: "orbo-tool render", "OrboDisplay"; `synopsis`,
// when given, is the usage line's text after it.
std::optional<int> parse(QCommandLineParser& parser, const QStringList& arguments, const QString& program,
                         const QString& synopsis = {});

// "<program>: <message>" on one line of stderr; returns exitUsage.
int usageError(const QString& program, const QString& message);

// The parser's help with "Usage: <program> ..." on its first line ("Usage: <program>
// <synopsis>" when a synopsis is given).
QString helpText(const QCommandLineParser& parser, const QString& program, const QString& synopsis = {});

// "<name> <version>", the answer to --version.
QString versionLine(const QString& name);

} // namespace orbo::cli
