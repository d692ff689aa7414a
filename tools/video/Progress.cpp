/*
 * Reports the frames done, either as a bar redrawn on standard error or as JSON lines on standard
 * output. Reports come at most once per interval, timed from construction. Speed and time left
 * follow from the frames done, the frame rate and the wall clock. end erases the bar before other
 * output follows.
 */
#include "tools/video/Progress.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace orbo::tool {

Progress::Progress(Mode mode, long long frames, int fps) : mode_(mode), frames_(frames), fps_(fps) {
    if (mode_ == Mode::Bar && !isatty(STDERR_FILENO)) mode_ = Mode::Quiet;
    clock_.start();
}

double Progress::speed(long long done) const {
    const double wall = elapsed();
    // Frames over fps give seconds of video: 1290 frames at 30 fps are 43 s, and made in 30 s of
    // wall time they give 1.43.
    return wall > 0 ? static_cast<double>(done) / fps_ / wall : 0;
}

QString Progress::clockText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return QStringLiteral("?");
    const auto s = static_cast<long long>(std::llround(seconds));
    // 3725 s give "1:02:05"; 65 s give "1:05".
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString Progress::barText(long long done, long long frames, double speed, double left, int width) {
    const double part = frames > 0 ? static_cast<double>(done) / static_cast<double>(frames) : 0;
    // With part 0.43 and width 30, filled is floor(12.9) = 12.
    const auto filled = static_cast<int>(std::floor(part * width));
    return QStringLiteral("%1% [%2%3]  %4/%5 frames  %6x  %7 left")
        .arg(static_cast<int>(std::floor(part * 100)), 3)
        .arg(QString(filled, QLatin1Char('#')), QString(width - filled, QLatin1Char('.')))
        .arg(done)
        .arg(frames)
        .arg(speed, 0, 'f', 2)
        .arg(clockText(left));
}

void Progress::update(long long done) {
    if (mode_ == Mode::Quiet) return;
    const double now = elapsed();
    const double every = mode_ == Mode::Bar ? 0.2 : 0.5;
    // lastShown_ starts at −1, so the first call always reports; later calls wait 0.2 s for the
    // bar and 0.5 s for JSON.
    if (lastShown_ >= 0 && now - lastShown_ < every) return;
    lastShown_ = now;
    const double s = speed(done);
    // Remaining video seconds over the speed: 4110 frames at 30 fps are 137 s, which at 1.42 take
    // about 96.5 s. The value is −1 while the speed is still 0.
    const double left = s > 0 ? static_cast<double>(frames_ - done) / fps_ / s : -1;
    if (mode_ == Mode::Bar) {
        // The carriage return draws each bar over the last one on the same line.
        std::fprintf(stderr, "\r%s", barText(done, frames_, s, left, 30).toLocal8Bit().constData());
        std::fflush(stderr);
        barShown_ = true;
        return;
    }
    QJsonObject line{{QStringLiteral("frame"), done},
                     {QStringLiteral("frames"), frames_},
                     {QStringLiteral("seconds"), std::round(now * 1000) / 1000},
                     {QStringLiteral("speed"), std::round(s * 1000) / 1000}};
    if (left >= 0) line.insert(QStringLiteral("left"), std::round(left * 10) / 10);
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

void Progress::end() {
    if (!barShown_) return;
    // Returns to the start of the line and erases it.
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    barShown_ = false;
}

} // namespace orbo::tool
