// orbo-tool's sub-commands. Each command file registers itself with a static ToolCommand,
// so adding a command means adding one file under tools/commands/.
#pragma once

#include <QSize>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace orbo::tool {

struct ToolCommand {
    const char* name;
    const char* usage;                               // one line, shown by `orbo-tool help`
    std::function<int(const QStringList& args)> run; // args after the command name
    ToolCommand(const char* name, const char* usage, std::function<int(const QStringList&)> run);
};

const std::vector<const ToolCommand*>& commands();

// Exit code for bad arguments or unusable input; the message goes to stderr on one line.
inline constexpr int usageError = 2;
int fail(const QString& message);

// "WxH" with each side 1 … 16384 pixels; none for anything else.
std::optional<QSize> parseSize(const QString& text);

} // namespace orbo::tool
