// orbo-tool: the visualizer's code for people and scripts, without a window.
#include "tools/ToolCommand.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextStream>
#include <cstdio>

namespace orbo::tool {

namespace {
std::vector<const ToolCommand*>& registry() {
    static std::vector<const ToolCommand*> list;
    return list;
}
} // namespace

ToolCommand::ToolCommand(const char* name, const char* usage, std::function<int(const QStringList&)> run)
    : name(name), usage(usage), run(std::move(run)) {
    registry().push_back(this);
}

const std::vector<const ToolCommand*>& commands() {
    return registry();
}

int fail(const QString& message) {
    QTextStream(stderr) << "orbo-tool: " << message << '\n';
    return usageError;
}

std::optional<QSize> parseSize(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const int w = match.captured(1).toInt(), h = match.captured(2).toInt();
    if (w < 1 || h < 1 || w > 16384 || h > 16384) return std::nullopt;
    return QSize(w, h);
}

} // namespace orbo::tool

int main(int argc, char** argv) {
    using namespace orbo::tool;
    // Taken before the application object exists: it would swallow options such as --style.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    // Text needs a GUI application; without a display the tool draws off screen. Errors are
    // one line on stderr, so the off-screen platform's remark about a missing runtime folder
    // is dropped.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static const QtMessageHandler standard = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (!message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
            standard(type, context, message);
    });
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("orbo-tool"));
    const QString name = args.isEmpty() ? QString() : args.takeFirst();
    for (const ToolCommand* command : commands())
        if (name == QLatin1String(command->name)) return command->run(args);
    QTextStream err(stderr);
    if (!name.isEmpty() && name != QLatin1String("help") && name != QLatin1String("--help"))
        err << "orbo-tool: unknown command '" << name << "'\n";
    err << "usage:\n";
    for (const ToolCommand* command : commands())
        err << "  orbo-tool " << command->usage << '\n';
    return name == QLatin1String("help") || name == QLatin1String("--help") ? 0 : usageError;
}
