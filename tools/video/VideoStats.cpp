/*
 * Formats a run's stage times as a text table or as JSON, and sums the processor time of the
 * process's live threads from /proc by thread name.
 */
#include "tools/video/VideoStats.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <unistd.h>

namespace orbo::tool {

QString VideoStats::table() const {
    // perFrame turns total seconds into milliseconds per frame: 1.5 s over 300 frames prints 5.00;
    // with no frames, every figure is 0.
    const double perFrame = frames > 0 ? 1000.0 / static_cast<double>(frames) : 0;
    QString text = QStringLiteral("%1 %2 %3\n")
                       .arg(QStringLiteral("stage"), -36)
                       .arg(QStringLiteral("cpu ms/frame"), 13)
                       .arg(QStringLiteral("share"), 7);
    for (const StageTime& s : stages)
        text += QStringLiteral("%1 %2 %3%\n")
                    .arg(s.name, -36)
                    .arg(s.cpu * perFrame, 13, 'f', 2)
                    .arg(process > 0 ? 100 * s.cpu / process : 0, 6, 'f', 1);
    text += QStringLiteral("%1 %2\n")
                .arg(QStringLiteral("process, all threads"), -36)
                .arg(process * perFrame, 13, 'f', 2);
    text += QStringLiteral("%1 %2\n").arg(QStringLiteral("wall"), -36).arg(wall * perFrame, 13, 'f', 2);
    return text;
}

QJsonObject VideoStats::json() const {
    QJsonArray rows;
    for (const StageTime& s : stages)
        rows.append(QJsonObject{{QStringLiteral("stage"), s.name}, {QStringLiteral("cpuSeconds"), s.cpu}});
    return {{QStringLiteral("frames"), frames},
            {QStringLiteral("wallSeconds"), wall},
            {QStringLiteral("cpuSeconds"), process},
            {QStringLiteral("stages"), rows}};
}

std::map<QString, double> threadSecondsByName() {
    std::map<QString, double> sums;
    // /proc reports times in clock ticks; sysconf gives the number of ticks per second.
    static const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    // Strips one trailing number with an optional - or : before it, so worker-3 and worker:12 both
    // add up under worker.
    static const QRegularExpression trailingNumber(QStringLiteral("[-:]?\\d+$"));
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(id + QStringLiteral("/stat")));
        // A thread that ends between the listing and the open is skipped.
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QString line = QString::fromLatin1(stat.readAll());
        // "tid (name) state ppid …": the name may hold spaces and parentheses.
        const qsizetype open = line.indexOf(QLatin1Char('(')), close = line.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < open) continue;
        const QString name = line.mid(open + 1, close - open - 1).remove(trailingNumber);
        // Splitting starts two characters past the closing parenthesis, at the state field, which
        // is field 3 of the line.
        const QStringList fields = line.mid(close + 2).split(QLatin1Char(' '));
        if (fields.size() < 13) continue;
        // Fields 14 and 15 of the line (user and system time) are 11 and 12 after the name.
        sums[name] += (fields[11].toDouble() + fields[12].toDouble()) / ticks;
    }
    return sums;
}

} // namespace orbo::tool
