#pragma once

// Pixelating a region of an image, shared by the screenshot editor and the recording frame editor:
// a box blur of radius max(1, block / 2) sampled at each block's centre, which is each block's
// average; blocks are anchored at the image's top-left corner and clamp at its edges.
#include <QColor>
#include <QImage>

namespace vl::platform {

// `image` in Format_ARGB32_Premultiplied (others are converted); the result has its size.
QImage pixelate(const QImage& image, int blockSize);
// The premultiplied average turned back into plain components; mid grey for a fully transparent
// image.
QColor averageColor(const QImage& image);

} // namespace vl::platform
