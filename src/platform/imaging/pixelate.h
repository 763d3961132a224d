#pragma once

// Pixelating a region of an image, shared by the screenshot editor and the recording frame editor:
// the image's edge pixels extended outwards, a box blur of radius max(1, block / 2), and each
// block filled with the blurred colour at its centre (block / 2 from its top-left corner). Blocks
// are anchored at the image's top-left corner, so a region's grid does not move with its size.
#include <QColor>
#include <QImage>

namespace vl::platform {

// `image` in Format_ARGB32_Premultiplied (others are converted); the result has its size.
QImage pixelate(const QImage& image, int blockSize);
// The premultiplied average turned back into plain components; mid grey for a fully transparent
// image.
QColor averageColor(const QImage& image);

} // namespace vl::platform
