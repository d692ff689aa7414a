// orbo-tool spectrum FILE --at SECONDS [--gain-db DB]: the 140 band levels the display would
// compute for the 4096 samples of the file that end just before the given time.
#include "audio/spectrum/SpectrumMath.h"
#include "tools/AudioFile.h"
#include "tools/ToolCommand.h"

#include <QTextStream>
#include <cmath>

namespace orbo::tool {

namespace {

constexpr int blockSize = 4096;

// The command's options; a new option is declared here and read in runSpectrum.
void declareOptions(QCommandLineParser& parser) {
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Audio file (WAV, FLAC, Ogg, ...)."));
    parser.addOptions({
        {QStringLiteral("at"), QStringLiteral("The block ends at this time in the file."),
         QStringLiteral("seconds")},
        {QStringLiteral("gain-db"), QStringLiteral("Display gain in dB (default -16)."),
         QStringLiteral("db")},
    });
}

int runSpectrum(const QCommandLineParser& parser) {
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) return fail(QStringLiteral("spectrum: an audio FILE is needed"));
    if (positional.size() > 1) return fail(QStringLiteral("unexpected argument '%1'").arg(positional[1]));
    const QString file = positional.first();
    if (!parser.isSet(QStringLiteral("at"))) return fail(QStringLiteral("--at SECONDS is required"));
    const auto at = parseNumber(parser.value(QStringLiteral("at")));
    if (!at)
        return fail(QStringLiteral("--at: '%1' is not a number").arg(parser.value(QStringLiteral("at"))));
    double gainDb = -16.0;
    if (parser.isSet(QStringLiteral("gain-db"))) {
        const auto gain = parseNumber(parser.value(QStringLiteral("gain-db")));
        if (!gain)
            return fail(QStringLiteral("--gain-db: '%1' is not a number")
                            .arg(parser.value(QStringLiteral("gain-db"))));
        gainDb = *gain;
    }

    QString error;
    const auto info = probe(file, &error);
    if (!info) return fail(error);
    const long long end = std::llround(*at * info->sampleRate);
    if (end < blockSize)
        return fail(QStringLiteral("--at %1 lies before the first %2 samples").arg(*at).arg(blockSize));
    if (end > info->frames)
        return fail(QStringLiteral("--at %1 lies past the end of '%2'").arg(*at).arg(file));
    auto read = readMono(file, end - blockSize, blockSize);
    if (!read.audio) return fail(read.error);

    // The display gain as the display applies it: one 32-bit factor, skipped when it is 1.
    auto& samples = read.audio->samples;
    const auto gain = float(std::pow(10.0, gainDb / 20.0));
    if (std::abs(gain - 1.0f) > 1e-4f)
        for (float& s : samples)
            s *= gain;

    const auto bands = SpectrumMath::compute(samples, read.audio->sampleRate);
    QTextStream out(stdout);
    out << '[';
    for (std::size_t j = 0; j < bands.size(); ++j)
        out << (j ? "," : "") << QString::number(bands[j], 'g', 17);
    out << "]\n";
    return 0;
}

const ToolCommand command("spectrum", "FILE --at SECONDS [--gain-db DB]",
                          "Prints the 140 band levels the display computes at a time in an audio file.",
                          declareOptions, runSpectrum);

} // namespace

} // namespace orbo::tool
