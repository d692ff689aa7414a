// orbo-tool's sub-commands. Each command file registers itself with a static ToolCommand,
// so adding a command means adding one file under tools/commands/. A command declares its
// options in its `options` function (one QCommandLineOption each; add an option there and
// read it in the command's run function) and main parses them with QCommandLineParser, so
// `--help` works for every command and "--at=0.5" equals "--at 0.5".
#pragma once

#include <QCommandLineParser>
#include <QSize>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace orbo::tool {

struct ToolCommand {
    using Options = std::function<void(QCommandLineParser&)>;
    using Run = std::function<int(const QCommandLineParser&)>;

    const char* name;
    const char* synopsis; // the arguments after the command's name, for the usage lines
    const char* summary;  // what the command does, one sentence
    Options options;      // declares the command's options and positional arguments
    Run run;              // called with the parsed arguments
    ToolCommand(const char* name, const char* synopsis, const char* summary, Options options, Run run);
};

const std::vector<const ToolCommand*>& commands();

// Exit code for bad arguments or unusable input; the message goes to stderr on one line.
inline constexpr int usageError = 2;
int fail(const QString& message);

// "WxH" with each side 1 … 16384 pixels; none for anything else.
std::optional<QSize> parseSize(const QString& text);

// A finite number; none for anything else.
std::optional<double> parseNumber(const QString& text);

} // namespace orbo::tool
