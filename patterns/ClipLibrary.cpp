/*
 * Records spectra into fixed-length clips, keeps them in a JSON file and replays them with
 * cross-fades. offer() appends one encoded byte per band per frame to rec_. After recordFrames
 * frames, a recording that is loud enough joins or replaces a clip in clips_, and save() hands a
 * copy of the list to the ClipWriter, whose worker encodes and writes it. load() runs once from
 * the constructor; a file that decodeFile rejects leaves the library empty and is marked to be
 * moved aside before the first write. spectrum() picks clips at random and interpolates their
 * frames through frame().
 */
#include "patterns/ClipLibrary.h"

#include "patterns/ClipWriter.h"
#include "store/FileCare.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>

namespace orbo {

namespace {

// Clips replay at 10 frames per second, so a 200-frame clip lasts 20 s.
constexpr double playbackFps = 10.0;
// The next clip starts this long before the current one ends and blends in linearly over that
// span.
constexpr double crossFadeSeconds = 2.0;
// A gap between offered frames longer than this abandons the recording, so a clip holds only
// frames that arrived without a break.
constexpr double breakSeconds = 1.5;
// A finished recording is kept only when the mean of its per-frame peak levels is above this.
constexpr double keepAboveDb = -65.0;
// Stored clips shorter than this are dropped on load; recorded clips always have recordFrames
// frames.
constexpr int minFramesOnLoad = 21;
constexpr std::uint8_t maxStoredByte = 100; // 0 dB
// A library of 40 recorded clips is about 1.5 MB on disk. Anything far larger is not a clip
// file we wrote; reading it would only cost memory, so it loads as empty.
constexpr qint64 maxFileBytes = 64ll * 1024 * 1024;

} // namespace

// writer_ is built in the initializer list so that load() can already mark an unreadable file to
// be kept aside.
ClipLibrary::ClipLibrary(QString filePath, double now, RandomSource& random)
    : random_(random), url_(std::move(filePath)), nextStart_(now + 30.0),
      writer_(std::make_shared<ClipWriter>()) {
    load();
    // A save killed before its rename leaves its temporary file behind; no save of this run
    // has begun yet.
    FileCare::removeStaleTemporaries(url_, QDateTime::currentDateTime());
}

void ClipLibrary::load() {
    QFile file(url_);
    // A missing file is not unreadable: the library stays empty and nothing is kept aside.
    if (!file.exists()) return;
    std::optional<std::vector<Clip>> clips;
    // A file that is too large or cannot be opened leaves clips empty and is handled like
    // unreadable content; reading at most maxFileBytes also bounds the read if the file grew after
    // the size check.
    if (file.size() <= maxFileBytes && file.open(QIODevice::ReadOnly))
        clips = decodeFile(file.read(maxFileBytes));
    if (clips)
        clips_ = std::move(*clips);
    else
        writer_->keepAsideBeforeWriting(); // it may hold clips a later version can read
}

ClipLibrary::~ClipLibrary() = default; // the writer finishes its queued jobs

QString ClipLibrary::defaultFilePath() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without a writable data location the file goes under the temporary folder.
    if (base.isEmpty()) base = QDir::tempPath();
    return base + QStringLiteral("/Orbo Display/learned-patterns.json");
}

// Example: −37.6 dB gives 62.4, stored as 62; −120 dB clamps to 0 and +5 dB to 100. NaN and both
// infinities are stored as 0, the quietest level.
std::uint8_t ClipLibrary::encodeLevel(double db) {
    if (!std::isfinite(db)) return 0;
    return std::uint8_t(std::clamp(db + 100.0, 0.0, 100.0)); // truncates toward zero
}

QByteArray ClipLibrary::encodeFile(const std::vector<Clip>& clips) {
    QJsonArray array;
    for (const Clip& clip : clips) {
        // Starting from the unknown fields keeps them in the output; "frames" and "data" are then
        // set over them.
        QJsonObject object = clip.extra;
        object.insert(QStringLiteral("frames"), qint64(clip.frames));
        object.insert(QStringLiteral("data"), QString::fromLatin1(clip.data.toBase64()));
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<std::vector<Clip>> ClipLibrary::decodeFile(const QByteArray& content) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    // Anything other than a parseable JSON document whose top level is an array is not a clip
    // file.
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;

    // One malformed element makes the whole file unreadable; a well-formed clip of the
    // wrong size is only dropped itself.
    std::vector<Clip> clips;
    for (const QJsonValue& element : document.array()) {
        if (!element.isObject()) return std::nullopt;
        const QJsonObject object = element.toObject();
        const QJsonValue frames = object.value(QStringLiteral("frames"));
        const QJsonValue data = object.value(QStringLiteral("data"));
        if (!frames.isDouble() || !data.isString()) return std::nullopt;
        const double f = frames.toDouble();
        // Rejects fractional counts, and counts beyond the int64 range, before the cast below;
        // 9.2e18 lies just under 2^63.
        if (f != std::floor(f) || std::abs(f) > 9.2e18) return std::nullopt;
        const auto decoded = QByteArray::fromBase64Encoding(
            data.toString().toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return std::nullopt;
        QByteArray bytes = *decoded;
        const auto count = std::int64_t(f);
        // Compared by division first so a huge "frames" cannot overflow the product.
        if (count < minFramesOnLoad || count > bytes.size() / bandCount) continue;
        // A clip whose byte count is not exactly frames × bandCount is skipped, but it does not
        // reject the file.
        if (bytes.size() != count * bandCount) continue;
        // The writer stores levels up to 0 dB; a larger byte would replay far above it.
        for (char& level : bytes)
            if (std::uint8_t(level) > maxStoredByte) level = char(maxStoredByte);
        QJsonObject extra = object;
        extra.remove(QStringLiteral("frames"));
        extra.remove(QStringLiteral("data"));
        clips.push_back(Clip{count, bytes, extra});
    }
    // An array whose clips were all skipped gives an empty list, not none, so such a file is not
    // kept aside.
    return clips;
}

// Also runs after every completed recording, so each recording, kept or not, is followed by a
// 240–600 s pause.
void ClipLibrary::cancel(double now) {
    recording_ = false;
    rec_.clear();
    recFrames_ = 0;
    peakSum_ = 0;
    nextStart_ = now + random_.uniform(240.0, 600.0);
}

bool ClipLibrary::offer(std::span<const double> spectrum, double now) {
    // Spectra of another size are ignored and do not refresh lastFrameTime_, so a run of them can
    // break a recording.
    if (spectrum.size() != std::size_t(bandCount)) return false;
    // A stale recording is cancelled first; this pushes nextStart_ 240–600 s ahead, so the same
    // call then returns false.
    if (recording_ && now - lastFrameTime_ > breakSeconds) cancel(now);
    if (!recording_) {
        if (now < nextStart_) return false;
        recording_ = true;
        rec_.clear();
        // 200 frames × 140 bands, i.e. 28 000 bytes.
        rec_.reserve(recordFrames * bandCount);
        recFrames_ = 0;
        peakSum_ = 0;
    }
    lastFrameTime_ = now;
    for (double level : spectrum)
        rec_.append(char(encodeLevel(level)));
    // Adds each frame's loudest band; dividing by the frame count below gives the mean peak.
    // Example: peaks averaging −50 dB pass −65 and are kept, peaks averaging −70 dB are not.
    peakSum_ += *std::max_element(spectrum.begin(), spectrum.end());
    ++recFrames_;
    if (recFrames_ < recordFrames) return false;

    const bool keep = peakSum_ / recFrames_ > keepAboveDb;
    if (keep) {
        Clip clip{recordFrames, rec_, {}};
        // Below maxClips the clip is appended; at 40 it overwrites a randomly chosen clip, so the
        // list never grows past 40.
        if (count() < maxClips)
            clips_.push_back(std::move(clip));
        else
            clips_[std::size_t(random_.uniformInt(0, count() - 1))] = std::move(clip);
        // A save is queued only when the clip list changed.
        save();
    }
    cancel(now);
    return keep;
}

void ClipLibrary::save() {
    // The clips share their bytes with the copy; the encoding runs on the writer's thread.
    writer_->write(url_, [clips = clips_] { return encodeFile(clips); });
}

QString ClipLibrary::saveProblem() const {
    const QString reason = writer_->problem();
    return reason.isEmpty() ? QString() : QStringLiteral("Could not save learned samples: ") + reason;
}

unsigned ClipLibrary::saveProblemSerial() const {
    return writer_->problemSerial();
}

void ClipLibrary::clear() {
    clips_.clear();
    // With both indexes reset, spectrum() picks afresh; with no clips it returns none until two
    // exist again.
    curIdx_ = -1;
    nextIdx_ = -1;
    writer_->remove(url_);
}

void ClipLibrary::resetPlayback() {
    curIdx_ = -1;
    nextIdx_ = -1;
}

void ClipLibrary::waitForWrites() {
    writer_->drain();
}

// Linear interpolation between the two frames around elapsed × 10. Example: 3.47 s gives p = 34.7,
// so frame 34 weighs 0.3 and frame 35 weighs 0.7. Past the end p holds at the last frame, where i
// and j coincide. Subtracting 100 turns each byte back into dB.
void ClipLibrary::frame(const Clip& clip, double elapsed, std::span<double> out) const {
    const double last = double(clip.frames - 1);
    const double p = std::clamp(elapsed * playbackFps, 0.0, last);
    const auto i = std::int64_t(std::floor(p));
    const auto j = std::min<std::int64_t>(i + 1, clip.frames - 1);
    const double f = p - double(i);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(clip.data.constData());
    for (int k = 0; k < bandCount; ++k)
        out[k] = double(bytes[j * bandCount + k]) * f + double(bytes[i * bandCount + k]) * (1.0 - f) - 100.0;
}

std::optional<std::vector<double>> ClipLibrary::spectrum(double t) {
    const int n = count();
    // Needs two clips so that a cross-fade can always switch to a different clip.
    if (n < 2) return std::nullopt;
    // An index out of range (first call, after resetPlayback, or after the library shrank) starts
    // a random clip at t.
    if (curIdx_ < 0 || curIdx_ >= n) {
        curIdx_ = int(random_.uniformInt(0, n - 1));
        curStart_ = t;
        nextIdx_ = -1;
    }
    const double duration = double(clips_[std::size_t(curIdx_)].frames) / playbackFps;
    // Once t enters the last crossFadeSeconds of the current clip, the next clip is chosen, and
    // stepping to g + 1 avoids the same clip. nextPlayStart_ is the scheduled moment, not t.
    // Example: a 20 s clip started at 100 schedules its successor at 118.
    if (nextIdx_ == -1 && t > curStart_ + duration - crossFadeSeconds) {
        int g = int(random_.uniformInt(0, n - 1));
        if (g == curIdx_) g = (g + 1) % n;
        nextIdx_ = g;
        nextPlayStart_ = curStart_ + duration - crossFadeSeconds;
    }
    if (nextIdx_ >= n) nextIdx_ = -1; // the library shrank under a pending cross-fade
    // At the end of the current clip, the incoming clip becomes current with its own start time,
    // so it carries on from 2 s in.
    if (nextIdx_ != -1 && t >= curStart_ + duration) {
        curIdx_ = nextIdx_;
        curStart_ = nextPlayStart_;
        nextIdx_ = -1;
    }

    std::vector<double> result(bandCount);
    frame(clips_[std::size_t(curIdx_)], t - curStart_, result);
    // w rises from 0 to 1 over the fade; for example, 0.5 s in, the incoming clip weighs 0.25.
    if (nextIdx_ != -1 && nextPlayStart_ <= t) {
        const double u = t - nextPlayStart_;
        const double w = std::min(u * (1.0 / crossFadeSeconds), 1.0);
        std::array<double, bandCount> incoming{};
        frame(clips_[std::size_t(nextIdx_)], u, incoming);
        for (int k = 0; k < bandCount; ++k)
            result[k] = incoming[k] * w + result[k] * (1.0 - w);
    }
    return result;
}

} // namespace orbo
