/*
 * Approximates a Gaussian blur in place on premultiplied ARGB or Alpha8 images, using three
 * running-sum box passes along every row and then three down every column. For large sigmas the
 * image is first shrunk by reductionFor's factor, either by smooth scaling of the whole image or
 * by block-averaging one area. The small copy is then blurred with sigma divided by that factor.
 * Halos blur only the coverage and tint it afterwards, and the full-size variants scale the
 * reduced result back to the source size.
 */
#include "render/canvas/ImageBlur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orbo::render {

namespace {

// One running-sum box pass over `count` samples `step` bytes apart, for each channel.
void boxLine(uchar* data, int count, int step, int channels, int radius, std::vector<int>& scratch) {
    // Radius 2 gives a window of 5 samples, so each output is the rounded mean of samples i−2 to
    // i+2.
    const int window = 2 * radius + 1;
    scratch.resize(static_cast<std::size_t>(count));
    for (int ch = 0; ch < channels; ++ch) {
        uchar* base = data + ch;
        // Clamping the index repeats the first and last samples past the ends, so edges are not
        // darkened by zeros.
        auto at = [&](int i) { return static_cast<int>(base[std::clamp(i, 0, count - 1) * step]); };
        int sum = 0;
        // Primes the sum with the window centred on sample 0.
        for (int i = -radius; i <= radius; ++i)
            sum += at(i);
        for (int i = 0; i < count; ++i) {
            scratch[static_cast<std::size_t>(i)] = (sum + window / 2) / window;
            // Slides the window one step: the sample entering on the right is added and the one
            // leaving on the left is subtracted.
            sum += at(i + radius + 1) - at(i - radius);
        }
        // Results are written back only after the whole line is done, because the subtraction
        // above still reads original samples that in-place writes would have replaced.
        for (int i = 0; i < count; ++i)
            base[i * step] = static_cast<uchar>(scratch[static_cast<std::size_t>(i)]);
    }
}

int boxRadiusFor(double sigma) {
    // Three box passes of width w have variance 3·(w² − 1)/12 ≈ sigma².
    const double w = std::sqrt(4.0 * sigma * sigma + 1.0);
    // For sigma 2, w = √17 ≈ 4.12, so the radius is lround(1.56) = 2. Any sigma below about 0.87
    // rounds to radius 0.
    return std::max(0, static_cast<int>(std::lround((w - 1.0) / 2.0)));
}

} // namespace

int reductionFor(double sigma) {
    // Sigma 10 reduces by 3, anything under 6 is not reduced, and from 24 up the factor stays at
    // 8.
    return std::clamp(static_cast<int>(sigma / 3.0), 1, 8);
}

void boxBlur(QImage& image, double sigma) {
    const int radius = boxRadiusFor(sigma);
    // A radius of 0 would leave the pixels unchanged, so the work is skipped.
    if (radius < 1 || image.isNull()) return;
    // Alpha8 has one byte per pixel; the other accepted format has four interleaved channels.
    const int channels = image.format() == QImage::Format_Alpha8 ? 1 : 4;
    const int w = image.width();
    const int h = image.height();
    const int stride = static_cast<int>(image.bytesPerLine());
    uchar* bits = image.bits();
    std::vector<int> scratch;
    for (int pass = 0; pass < 3; ++pass)
        for (int y = 0; y < h; ++y)
            boxLine(bits + y * stride, w, channels, channels, radius, scratch);
    for (int pass = 0; pass < 3; ++pass)
        for (int x = 0; x < w; ++x)
            boxLine(bits + x * channels, h, stride, channels, radius, scratch);
}

namespace {

QImage reducedCopy(const QImage& image, int reduce) {
    if (reduce == 1) return image;
    // Integer division with a floor of 1: a 5-pixel-wide image reduced by 8 becomes 1 pixel wide.
    return image.scaled(std::max(1, image.width() / reduce), std::max(1, image.height() / reduce),
                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage toSize(const QImage& image, QSize size) {
    if (image.size() == size) return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

QImage blurredReduced(const QImage& image, double sigma) {
    const int reduce = reductionFor(sigma);
    QImage small = reducedCopy(image, reduce).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // When neither scaling nor conversion happened, `small` still shares the caller's pixels.
    // Detaching gives it its own buffer before boxBlur writes into it.
    if (small.constBits() == image.constBits()) small.detach();
    // The reduced image is `reduce` times smaller, so the blur radius shrinks by the same factor.
    boxBlur(small, sigma / reduce);
    return small;
}

namespace {

// The colour times the coverage, premultiplied.
QImage tinted(const QImage& coverage, const Color& color) {
    const double alpha = std::clamp(color.a, 0.0, 1.0);
    // Colour channels are premultiplied by the clamped opacity.
    const auto channel = [&](double c) { return std::clamp(c, 0.0, 1.0) * alpha; };
    const double pr = channel(color.r), pg = channel(color.g), pb = channel(color.b);
    QImage halo(coverage.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < coverage.height(); ++y) {
        const uchar* in = coverage.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(halo.scanLine(y));
        for (int x = 0; x < coverage.width(); ++x) {
            const double k = in[x];
            // Coverage k runs 0–255. For colour (1, 0.5, 0, 0.5) at k = 255 this gives red 128,
            // green 64, blue 0 and alpha 128.
            out[x] = qRgba(static_cast<int>(pr * k + 0.5), static_cast<int>(pg * k + 0.5),
                           static_cast<int>(pb * k + 0.5), static_cast<int>(alpha * k + 0.5));
        }
    }
    return halo;
}

} // namespace

QImage glowHaloReduced(const QImage& image, double sigma, const Color& color) {
    const int reduce = reductionFor(sigma);
    // Converting to Alpha8 keeps only the alpha channel, which is all the halo needs.
    QImage coverage = reducedCopy(image, reduce).convertToFormat(QImage::Format_Alpha8);
    boxBlur(coverage, sigma / reduce);
    return tinted(coverage, color);
}

QImage blurred(const QImage& image, double sigma) {
    return toSize(blurredReduced(image, sigma), image.size());
}

QImage glowHalo(const QImage& image, double sigma, const Color& color) {
    return toSize(glowHaloReduced(image, sigma, color), image.size());
}

QImage reduceArea(const QImage& image, QRect area, int reduce, bool alphaOnly) {
    area = area.intersected(image.rect());
    reduce = std::max(1, reduce);
    // Rounds up: a 10-pixel-wide area reduced by 4 gives 3 columns. The last column averages only
    // 2 pixels per row over a 16-pixel block, so it comes out fainter.
    const int ow = std::max(1, (area.width() + reduce - 1) / reduce);
    const int oh = std::max(1, (area.height() + reduce - 1) / reduce);
    QImage out(ow, oh, alphaOnly ? QImage::Format_Alpha8 : QImage::Format_ARGB32_Premultiplied);
    out.fill(0);
    // An area that misses the image yields a single transparent pixel.
    if (area.isEmpty()) return out;
    const int channels = alphaOnly ? 1 : 4;
    // Holds one row of per-channel block sums, reset for each output row.
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(ow * channels));
    const auto block = static_cast<std::uint32_t>(reduce * reduce);
    const auto average = [&](std::uint32_t sum) { return static_cast<int>((sum + block / 2) / block); };
    for (int oy = 0; oy < oh; ++oy) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int dy = 0; dy < reduce; ++dy) {
            const int y = area.y() + oy * reduce + dy;
            // The last block row may run past the area; missing rows add nothing but still count
            // in the divisor.
            if (y > area.bottom()) break;
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y)) + area.x();
            for (int x = 0; x < area.width(); ++x) {
                const QRgb p = row[x];
                std::uint32_t* sum = sums.data() + static_cast<std::size_t>((x / reduce) * channels);
                sum[0] += static_cast<std::uint32_t>(qAlpha(p));
                if (!alphaOnly) {
                    sum[1] += static_cast<std::uint32_t>(qRed(p));
                    sum[2] += static_cast<std::uint32_t>(qGreen(p));
                    sum[3] += static_cast<std::uint32_t>(qBlue(p));
                }
            }
        }
        uchar* outRow = out.scanLine(oy);
        for (int ox = 0; ox < ow; ++ox) {
            const std::uint32_t* sum = sums.data() + static_cast<std::size_t>(ox * channels);
            if (alphaOnly)
                outRow[ox] = static_cast<uchar>(average(sum[0]));
            else
                reinterpret_cast<QRgb*>(outRow)[ox] =
                    qRgba(average(sum[1]), average(sum[2]), average(sum[3]), average(sum[0]));
        }
    }
    return out;
}

QImage glowHaloOfArea(const QImage& image, QRect area, double sigma, const Color& color) {
    const int reduce = reductionFor(sigma);
    QImage coverage = reduceArea(image, area, reduce, true);
    boxBlur(coverage, sigma / reduce);
    return tinted(coverage, color);
}

QImage blurredArea(const QImage& image, QRect area, double sigma) {
    const int reduce = reductionFor(sigma);
    QImage small = reduceArea(image, area, reduce, false);
    boxBlur(small, sigma / reduce);
    return small;
}

} // namespace orbo::render
