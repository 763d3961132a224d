#pragma once

// Encodes screenshots and flattened pictures as PNG. Qt's writer lets libpng try every row filter
// on every row, at zlib's default level unless asked otherwise: most of a screenshot's encoding
// time. Screen content (flat areas, the same glyphs again and again) packs best with no row filter
// at all, where deflate finds the repeats itself, and zlib's fast level 3 keeps most of the slow
// levels' gain: a 1080p desktop takes about a quarter of the instructions of Qt's writer and its
// file is smaller. Smooth gradients and photographs come out a quarter to a half larger.
#include <QByteArray>
#include <QImage>

#include <optional>

namespace vl::platform {

// What Qt's writer keeps of an image in the formats pictures come in here: 8-bit RGB for opaque
// formats, RGBA with straight (not premultiplied) alpha for formats with alpha; the resolution as
// pHYs when the image has one; its text as tEXt chunks (iTXt when not Latin-1) before the pixels;
// its colour space as an ICC profile when it has one. Other formats are converted to one of those
// two first (grey and indexed images come out as RGB). `dotsPerMeter`, when above 0, is stored in
// place of the image's own resolution: setting it on the image instead would copy a shared image's
// pixels whole. None for a null image or when libpng fails. Any thread.
std::optional<QByteArray> encodePng(const QImage& image, int dotsPerMeter = 0);

} // namespace vl::platform
