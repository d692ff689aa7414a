// Gaussian-like blurs of raster images for the glow and blur filters: three box passes
// each way, done on a reduced copy when the radius is large (the result is soft anyway).
#pragma once

#include "render/canvas/Paint.h"

#include <QImage>
#include <QRect>

namespace orbo::render {

// Blurs every channel of an ARGB32_Premultiplied or Alpha8 image in place, sigma in pixels.
void boxBlur(QImage& image, double sigma);

// The blurred copy of a premultiplied image. Large radii are blurred on a reduced copy,
// which is returned as it is (smaller than the image): draw it scaled over the image's area.
QImage blurredReduced(const QImage& image, double sigma);

// A soft halo: the image's coverage blurred by sigma and painted in the colour
// (ARGB32_Premultiplied), possibly reduced in size like blurredReduced.
QImage glowHaloReduced(const QImage& image, double sigma, const Color& color);

// Box-averaged reduction of an area of a premultiplied image by an integer factor, one
// output pixel per reduce × reduce block (pixels beyond the area count as transparent):
// ARGB32_Premultiplied, or Alpha8 with only the coverage.
QImage reduceArea(const QImage& image, QRect area, int reduce, bool alphaOnly);

// How much a blur of this sigma reduces the image first.
int reductionFor(double sigma);

// The halo and the blur of an area of an image, reduced by reductionFor(sigma): draw the
// result scaled onto QRect(area.topLeft(), result.size() * reduction).
QImage glowHaloOfArea(const QImage& image, QRect area, double sigma, const Color& color);
QImage blurredArea(const QImage& image, QRect area, double sigma);

// The same at the image's own size.
QImage blurred(const QImage& image, double sigma);
QImage glowHalo(const QImage& image, double sigma, const Color& color);

} // namespace orbo::render
