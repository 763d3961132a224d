#pragma once

// Small files that make an image decoder work far beyond their size, made in the test rather than
// kept: a JPEG whose last scan is repeated, a GIF whose one frame is far larger than its screen,
// a TIFF of many megapixels in one compressed strip.
#include <QByteArray>
#include <QString>

namespace vl::test {

// A progressive JPEG of a flat side x side picture whose last scan (a few dozen bytes) follows
// itself `repeats` more times; 0 gives the JPEG as Qt wrote it (ten scans). Each repeat is preceded
// by `beforeScan` and has `afterHeader` between its header and its coded data (restart markers,
// fill bytes, bytes that belong to nothing: what libjpeg passes over).
QByteArray repeatedScanJpeg(int side, int repeats, const QByteArray& beforeScan = {}, const QByteArray& afterHeader = {});

// A JPEG stream with its last scan following itself `repeats` more times, as repeatedScanJpeg
// makes it; empty when the data has no scan.
QByteArray withRepeatedLastScan(const QByteArray& jpeg, int repeats, const QByteArray& beforeScan = {},
                                const QByteArray& afterHeader = {});

// A GIF whose screen is screenSide square and whose one frame is frameSide square, its LZW data
// about `codes` codes of 12 bits that each stand for some 4,000 pixels.
QByteArray oversizedFrameGif(int screenSide, int frameSide, qint64 codes);

// A GIF of a screen of screenSide square and a whole small frame of that size, then a frame of
// frameSide square made as oversizedFrameGif makes its one.
QByteArray oversizedSecondFrameGif(int screenSide, int frameSide, qint64 codes);

// An RGB TIFF of width x height pixels of black in one Deflate strip.
QByteArray deflatedTiff(quint32 width, quint32 height);

// Writes deflatedTiff(width, height) to `path`; whether the whole file was written.
bool writeDeflatedTiff(const QString& path, quint32 width, quint32 height);

} // namespace vl::test
