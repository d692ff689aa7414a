// Learned motion clips: records 200-frame clips of the display spectrum while music plays,
// keeps them in "learned-patterns.json" and replays them with 2-second cross-fades when the
// screen saver runs without audio. UI thread only; the file is written on a worker thread
// from a copy of the clips.
#pragma once

#include "patterns/RandomSource.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace orbo {

struct Clip {
    std::int64_t frames = 0;
    QByteArray data; // frames × 140 bytes, one byte per level (level + 100, 0 … 100)
    // Fields of the file's clip object that this version does not know (a newer one wrote
    // them); written back unchanged.
    QJsonObject extra = {};
};

class ClipWriter;

class ClipLibrary {
public:
    static constexpr int bandCount = 140;
    static constexpr int recordFrames = 200;
    static constexpr int maxClips = 40;

    // Loads the clips of the file; the first recording may begin 30 s after now. A file that
    // cannot be read gives an empty library and is kept aside, under another name, before the
    // first save would replace it.
    ClipLibrary(QString filePath, double now, RandomSource& random = RandomSource::system());
    ~ClipLibrary();
    ClipLibrary(const ClipLibrary&) = delete;
    ClipLibrary& operator=(const ClipLibrary&) = delete;

    // $XDG_DATA_HOME/Orbo Display/learned-patterns.json (the temporary folder when there is
    // no data folder).
    static QString defaultFilePath();

    // Adds a spectrum to the recording in progress or due; true exactly when this call
    // completed a recording that was kept as a clip.
    bool offer(std::span<const double> spectrum, double now);
    // Abandons any recording; the next one is 240–600 s after now.
    void cancel(double now);
    // A 140-level spectrum replayed from the clips, or none with fewer than two clips.
    std::optional<std::vector<double>> spectrum(double t);
    // Forgets every clip and deletes the file; no write still under way can bring them back.
    void clear();
    // Playback starts afresh with a random clip (idle patterns just became active).
    void resetPlayback();

    int count() const { return int(clips_.size()); }
    const std::vector<Clip>& clips() const { return clips_; }
    const QString& url() const { return url_; }
    bool recording() const { return recording_; }
    int recFrames() const { return recFrames_; }
    double nextStart() const { return nextStart_; }
    double lastFrameTime() const { return lastFrameTime_; }
    int curIdx() const { return curIdx_; }
    int nextIdx() const { return nextIdx_; }
    // Blocks until every background write has finished (tests and orderly shutdown).
    void waitForWrites();
    // "Could not save learned samples: <reason>" while the last save failed, else empty; and
    // a number that changes whenever it does (cheap to poll from a timer).
    QString saveProblem() const;
    unsigned saveProblemSerial() const;

    // The byte of a level and back.
    static std::uint8_t encodeLevel(double db);
    static double decodeLevel(std::uint8_t byte) { return double(byte) - 100.0; }
    // The file's content for a list of clips, and the clips of a file's content: none when the
    // content is no clip file (not a JSON array, or one malformed element). Levels above the
    // writer's 0 dB are read as 0 dB.
    static QByteArray encodeFile(const std::vector<Clip>& clips);
    static std::optional<std::vector<Clip>> decodeFile(const QByteArray& content);

private:
    void load();
    void save();
    void frame(const Clip& clip, double elapsed, std::span<double> out) const;

    RandomSource& random_;
    std::vector<Clip> clips_;
    QString url_;
    bool recording_ = false;
    QByteArray rec_;
    int recFrames_ = 0;
    double lastFrameTime_ = 0;
    double peakSum_ = 0;
    double nextStart_ = 0;
    int curIdx_ = -1;
    double curStart_ = 0;
    int nextIdx_ = -1;
    double nextPlayStart_ = 0;
    std::shared_ptr<ClipWriter> writer_;
};

} // namespace orbo
