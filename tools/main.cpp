// orbo-tool: the visualizer's code for people and scripts, without a window.
#include "common/CommandLine.h"
#include "tools/ToolCommand.h"

#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>

namespace orbo::tool {

namespace {

std::vector<const ToolCommand*>& registry() {
    static std::vector<const ToolCommand*> list;
    return list;
}

// Linear search by exact name over the registry; with two commands of the same name the first
// registered wins, and an unknown name gives null.
const ToolCommand* findCommand(const QString& name) {
    for (const ToolCommand* command : commands())
        if (name == QLatin1String(command->name)) return command;
    return nullptr;
}

// The names come in registration order, which across files is the unspecified order in which their
// static ToolCommand objects were constructed.
QString commandNames() {
    QStringList names;
    for (const ToolCommand* command : commands())
        names << QLatin1String(command->name);
    return names.join(QStringLiteral(", "));
}

// Each command takes two lines: its usage, then its summary indented below it.
QString overallHelp() {
    QString text = QStringLiteral("Usage: orbo-tool COMMAND [options]\n"
                                  "The visualizer's own code for people and scripts, without a window.\n\n"
                                  "Commands:\n");
    for (const ToolCommand* command : commands())
        text += QStringLiteral("  orbo-tool %1 %2\n      %3\n")
                    .arg(QLatin1String(command->name), QLatin1String(command->synopsis),
                         QLatin1String(command->summary));
    text += QStringLiteral(
        "\nOptions:\n  -h, --help  Show this help and exit; orbo-tool COMMAND --help shows the "
        "command's options.\n  --version   Show the version and exit.\n");
    return text;
}

// The standard options go in first and the command's own options after, into the same parser; the
// summary doubles as the description its help text shows.
void makeParser(QCommandLineParser& parser, const ToolCommand& command) {
    parser.setApplicationDescription(QLatin1String(command.summary));
    cli::addStandardOptions(parser);
    command.options(parser);
}

// Runs before the GUI application exists: it would take options such as --style for itself.
// Returns the exit code when the tool ends here (help, version, usage error).
std::optional<int> readArguments(const QStringList& args, const ToolCommand*& command,
                                 QCommandLineParser& parser) {
    // QStringList::value returns an empty string past the end, so running with no arguments
    // reaches the "a command is needed" error below.
    const QString first = args.value(0);
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        // A help request naming an unknown command, or none, falls back to the overall help and
        // still exits 0.
        if (args.size() > 1 && findCommand(args[1])) {
            const ToolCommand& asked = *findCommand(args[1]);
            makeParser(parser, asked);
            std::fputs(
                cli::helpText(parser, QStringLiteral("orbo-tool ") + args[1], QLatin1String(asked.synopsis))
                    .toLocal8Bit(),
                stdout);
        } else {
            std::fputs(overallHelp().toLocal8Bit(), stdout);
        }
        return 0;
    }
    if (first == QLatin1String("--version")) {
        std::printf("%s\n", qPrintable(cli::versionLine(QStringLiteral("orbo-tool"))));
        return 0;
    }
    if (first.isEmpty())
        return cli::usageError(
            QStringLiteral("orbo-tool"),
            QStringLiteral("a command is needed (%1); orbo-tool --help lists them").arg(commandNames()));
    // Any other leading dash is rejected here, before the command lookup, so options placed ahead
    // of the command never reach a parser.
    if (first.startsWith(QLatin1Char('-')))
        return cli::usageError(
            QStringLiteral("orbo-tool"),
            QStringLiteral("unknown option '%1'; a command comes first (%2)").arg(first, commandNames()));
    command = findCommand(first);
    if (!command)
        return cli::usageError(
            QStringLiteral("orbo-tool"),
            QStringLiteral("unknown command '%1' (commands: %2)").arg(first, commandNames()));
    makeParser(parser, *command);
    // Only the arguments after the command name are parsed; whatever exit code cli::parse returns
    // passes straight through, and an empty result lets main go on to run the command.
    return cli::parse(parser, args.mid(1), QStringLiteral("orbo-tool ") + first,
                      QLatin1String(command->synopsis));
}

} // namespace

ToolCommand::ToolCommand(const char* name, const char* synopsis, const char* summary, Options options,
                         Run run)
    : name(name), synopsis(synopsis), summary(summary), options(std::move(options)), run(std::move(run)) {
    // Runs during static initialisation, before main, so the registry must be a function-local
    // static: it is built on first use whichever file's command is constructed first.
    registry().push_back(this);
}

const std::vector<const ToolCommand*>& commands() {
    return registry();
}

} // namespace orbo::tool

int main(int argc, char** argv) {
    using namespace orbo::tool;
    QStringList args;
    // argv[0], the program name, is skipped; the command name is then args[0].
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const ToolCommand* command = nullptr;
    QCommandLineParser parser;
    // When this returns, no GUI application has been created; otherwise command is non-null and
    // parser holds the parsed options.
    if (const auto exitCode = readArguments(args, command, parser)) return *exitCode;

    // Text needs a GUI application; without a display the tool draws off screen. Errors are
    // one line on stderr, so the off-screen platform's remark about a missing runtime folder
    // is dropped.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installing null returns the handler that was in place; keeping it in a static lets the
    // lambda below stay captureless, which it must be to convert to the QtMessageHandler function
    // pointer.
    static const QtMessageHandler standard = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (!message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
            standard(type, context, message);
    });
    // Qt is shown only argv[0], so it never parses or strips the tool's options; qtArgc outlives
    // app, as QGuiApplication requires.
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("orbo-tool"));
    return command->run(parser);
}
