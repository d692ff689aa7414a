// Where the time of a video went, stage by stage: processor seconds of the drawing thread
// (decode, model, draw, read-back), of the GL driver's threads, of the encoder thread
// (colour conversion, H.264 calls, sound, muxing) and of libx264's own threads, besides the
// wall time. Processor time stays meaningful on a busy machine, where wall time does not.
#pragma once

#include <QJsonObject>
#include <QString>
#include <map>
#include <vector>

namespace orbo::tool {

struct StageTime {
    QString name;
    double cpu = 0; // processor seconds
};

struct VideoStats {
    long long frames = 0;
    double wall = 0;    // seconds, from the first frame drawn to the file closed
    double process = 0; // processor seconds of the whole process over the same span
    std::vector<StageTime> stages;

    // One row per stage: processor milliseconds per frame and share of the process.
    QString table() const;
    QJsonObject json() const;
};

// Processor seconds of the process's living threads, summed by thread name ("llvmpipe-0"
// and "llvmpipe-1" count as "llvmpipe").
std::map<QString, double> threadSecondsByName();

} // namespace orbo::tool
