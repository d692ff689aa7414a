/*
 * Shared helpers for the sub-commands. fail reports a usage error on stderr and gives back the
 * exit code. The two parsers turn option text into checked values, or none.
 */
#include "tools/ToolCommand.h"

#include <QRegularExpression>
#include <QTextStream>
#include <cmath>

namespace orbo::tool {

int fail(const QString& message) {
    QTextStream(stderr) << "orbo-tool: " << message << '\n';
    return usageError;
}

std::optional<QSize> parseSize(const QString& text) {
    // At most five digits a side, so toInt cannot overflow before the range check. '1920x1080'
    // passes; '1920X1080' and ' 1920x1080' do not.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const int w = match.captured(1).toInt(), h = match.captured(2).toInt();
    if (w < 1 || h < 1 || w > 16384 || h > 16384) return std::nullopt;
    return QSize(w, h);
}

std::optional<double> parseNumber(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    // A parse can succeed and still give infinity or NaN, so finiteness is checked separately.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace orbo::tool
