// The MP4 writer on real files, read back with libavformat: the two tracks with the sound
// in the form AAC carries it (mono kept, many channels to stereo, odd rates to 48 kHz), the
// durations of both, frames shown twice, and a file that cannot be made.
#include "tools/video/Mp4Writer.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace orbo::tool;

namespace {

struct Track {
    int channels = 0, rate = 0;
    double seconds = 0;
};

struct Read {
    int streams = 0;
    int width = 0, height = 0;
    Track audio;
    double videoSeconds = 0;
};

Read readBack(const QString& path) {
    Read r;
    AVFormatContext* file = nullptr;
    if (avformat_open_input(&file, path.toLocal8Bit().constData(), nullptr, nullptr) < 0) return r;
    avformat_find_stream_info(file, nullptr);
    r.streams = static_cast<int>(file->nb_streams);
    for (unsigned i = 0; i < file->nb_streams; ++i) {
        const AVStream* s = file->streams[i];
        const double seconds = static_cast<double>(s->duration) * av_q2d(s->time_base);
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            r.width = s->codecpar->width;
            r.height = s->codecpar->height;
            r.videoSeconds = seconds;
        } else {
            r.audio = {s->codecpar->ch_layout.nb_channels, s->codecpar->sample_rate, seconds};
        }
    }
    avformat_close_input(&file);
    return r;
}

// One second: 30 frames (every other one shown twice) and a tone of the given layout.
QString writeSecond(const QString& path, int channels, int rate) {
    Mp4Writer writer;
    if (QString e = writer.open(path, QStringLiteral("shown.mp4"), {64, 48, 30}, AudioFormat{channels, rate});
        !e.isEmpty())
        return e;
    FramePixels pixels;
    pixels.allocate(64, 48);
    std::vector<float> sound(static_cast<std::size_t>(rate / 30 * channels));
    long long t = 0;
    for (int frame = 0; frame < 30; ++frame) {
        std::fill(pixels.bytes.begin(), pixels.bytes.end(), static_cast<std::uint8_t>(frame * 8));
        QString e = frame % 2 ? writer.repeatFrame() : writer.addFrame(pixels);
        for (std::size_t i = 0; i < sound.size(); ++i, ++t)
            sound[i] = 0.3f * static_cast<float>(std::sin(0.05 * static_cast<double>(t / channels)));
        if (e.isEmpty()) e = writer.addAudio(sound.data(), rate / 30);
        if (!e.isEmpty()) return e;
    }
    return writer.finish();
}

struct FormatCase {
    int channels, rate;
    int wantChannels, wantRate;
};

TEST(Mp4Writer, TracksInTheFormsPlayersRead) {
    const FormatCase table[] = {
        {2, 48000, 2, 48000},  {1, 44100, 1, 44100},  {6, 48000, 2, 48000},
        {12, 48000, 2, 48000}, {2, 192000, 2, 48000}, {2, 22050, 2, 22050},
    };
    QTemporaryDir dir;
    for (const FormatCase& c : table) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.rate << " Hz");
        const QString path = dir.filePath(QStringLiteral("%1-%2.mp4").arg(c.channels).arg(c.rate));
        ASSERT_EQ(writeSecond(path, c.channels, c.rate).toStdString(), "");
        const Read r = readBack(path);
        EXPECT_EQ(r.streams, 2);
        EXPECT_EQ(r.width, 64);
        EXPECT_EQ(r.height, 48);
        EXPECT_NEAR(r.videoSeconds, 1.0, 1e-6);
        EXPECT_EQ(r.audio.channels, c.wantChannels);
        EXPECT_EQ(r.audio.rate, c.wantRate);
        EXPECT_NEAR(r.audio.seconds, 1.0, 1.0 / c.wantRate + 1e-6);
    }
}

TEST(Mp4Writer, AFileThatCannotBeMadeIsAnErrorNamingTheFileShown) {
    QTemporaryDir dir;
    Mp4Writer writer;
    const QString error = writer.open(dir.filePath(QStringLiteral("missing/x.mp4")),
                                      QStringLiteral("song.mp4"), {64, 48, 30}, {});
    EXPECT_TRUE(error.startsWith(QLatin1String("cannot write 'song.mp4': "))) << error.toStdString();
}

} // namespace
