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

std::optional<double> parseNumber(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

int runSpectrum(const QStringList& args) {
    QString file;
    std::optional<double> at;
    double gainDb = -16.0;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--at") || a == QLatin1String("--gain-db")) {
            if (i + 1 >= args.size()) return fail(QStringLiteral("%1 needs a number").arg(a));
            const auto v = parseNumber(args[++i]);
            if (!v) return fail(QStringLiteral("%1: '%2' is not a number").arg(a, args[i]));
            if (a == QLatin1String("--at"))
                at = *v;
            else
                gainDb = *v;
        } else if (a.startsWith(QLatin1String("--"))) {
            return fail(QStringLiteral("unknown option %1").arg(a));
        } else if (file.isEmpty()) {
            file = a;
        } else {
            return fail(QStringLiteral("unexpected argument '%1'").arg(a));
        }
    }
    if (file.isEmpty())
        return fail(QStringLiteral("usage: orbo-tool spectrum FILE --at SECONDS [--gain-db DB]"));
    if (!at) return fail(QStringLiteral("--at SECONDS is required"));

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

const ToolCommand command("spectrum", "spectrum FILE --at SECONDS [--gain-db DB]", runSpectrum);

} // namespace

} // namespace orbo::tool
