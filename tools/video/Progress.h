// How far a video has come, for people and for scripts: on a terminal a bar on standard
// error (frames done, speed as a multiple of real time, time left) redrawn a few times a
// second; with --json one line of JSON on standard output every half second; with --quiet
// nothing.
//
//     {"frame":1290,"frames":5400,"seconds":43,"speed":1.42,"left":96.4}
#pragma once

#include <QElapsedTimer>
#include <QString>

namespace orbo::tool {

class Progress {
public:
    enum class Mode { Quiet, Bar, Json };

    // The bar only where standard error is a terminal; elsewhere Bar is quiet.
    Progress(Mode mode, long long frames, int fps);

    // Frames done so far; shown when enough time has passed since the last report.
    void update(long long done);
    // Clears the bar (before the closing lines).
    void end();

    double elapsed() const { return static_cast<double>(clock_.nsecsElapsed()) * 1e-9; }
    // Seconds of video made per second of wall time.
    double speed(long long done) const;

    // The bar's text for a state: "  43% [#########...........]  1290/3000 frames  1.42x  0:52 left".
    static QString barText(long long done, long long frames, double speed, double left, int width);
    // "1:05", "12:00:03"; "?" for an unknown time.
    static QString clockText(double seconds);

private:
    Mode mode_;
    long long frames_;
    int fps_;
    QElapsedTimer clock_;
    double lastShown_ = -1;
    bool barShown_ = false;
};

} // namespace orbo::tool
