// Reads audio files for orbo-tool (libsndfile: WAV, FLAC, Ogg, …) as the display hears
// them: the first two channels summed to mono, a mono file as it is.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace orbo::tool {

struct MonoAudio {
    std::vector<float> samples;
    double sampleRate = 0;
};

struct AudioFileResult {
    std::optional<MonoAudio> audio;
    QString error; // one line, set when audio is none
};

// Reads frames [first, first + count) of the file (count < 0: to the end).
AudioFileResult readMono(const QString& path, long long first = 0, long long count = -1);

// Frame count and rate without reading the samples.
struct AudioFileInfo {
    long long frames = 0;
    double sampleRate = 0;
    int channels = 0;
};
std::optional<AudioFileInfo> probe(const QString& path, QString* error);

} // namespace orbo::tool
