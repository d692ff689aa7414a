// orbo-tool: the visualizer's code for people and scripts, without a window.
#include "tools/ToolCommand.h"

#include <QCoreApplication>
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

} // namespace orbo::tool

int main(int argc, char** argv) {
    using namespace orbo::tool;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orbo-tool"));
    QStringList args = app.arguments().mid(1);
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
