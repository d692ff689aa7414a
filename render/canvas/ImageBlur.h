// Gaussian-like blurs of raster images for the glow and blur filters: three box passes
// each way, done on a reduced copy when the radius is large (the result is soft anyway).
#pragma once

#include "render/canvas/Paint.h"

#include <QImage>

namespace orbo::render {

// Blurs every channel of an ARGB32_Premultiplied or Alpha8 image in place, sigma in pixels.
void boxBlur(QImage& image, double sigma);

// The blurred copy of a premultiplied image (same size).
QImage blurred(const QImage& image, double sigma);

// A soft halo: the image's coverage blurred by sigma and painted in the colour
// (ARGB32_Premultiplied, same size as the image).
QImage glowHalo(const QImage& image, double sigma, const Color& color);

} // namespace orbo::render
