#pragma once

// What decoding a picture would make a decoder do, read from the file's own structure before any
// pixel is decoded. Qt's readers bound what one picture may allocate but not the work spent on
// it: a small JPEG whose few-byte scan is repeated tens of thousands of times makes libjpeg walk
// every block once per scan, a GIF frame far larger than its screen makes the LZW decoder run
// through billions of pixels that are then cut away, and a HEIC grid of thousands of tiny tiles
// keeps libheif busy for minutes. They are refused here from their markers, block headers and
// boxes, which costs one pass over the bytes.
//
// Any thread.
#include <QByteArray>

namespace vl::platform {

struct ImageWorkLimits {
    qint64 largestPixelCount = 0;
    // Scans of one JPEG stream (progressive pictures from common encoders have 10 or fewer).
    int largestScanCount = 0;
    // Pictures a HEIF picture is made of (the tiles of a grid; cameras write tiles of 512 x 512 or
    // more, 48 for 12 megapixels). libheif decodes each on its own, at a cost that grows faster
    // than their number (1,681 tiles in 2 s here, 10,000 in 25 s, 19,321 in 142 s), and cannot be
    // stopped meanwhile.
    int largestTileCount = 0;
};

// True when the data is a picture whose structure asks for more than the limits allow: a JPEG
// with more scans than the scan limit; a GIF whose screen or any frame exceeds the pixel limit; a
// HEIF picture made of more pictures than the tile limit (its primary item's 'dimg' references).
// False for anything else, including data this does not recognise or cannot follow: the decoder
// judges those. (A TIFF's page size is its first directory, which Qt's reader reports before
// decoding; libtiff holds the JPEG streams in its strips to 100 scans itself.)
bool exceedsImageWork(const QByteArray& data, const ImageWorkLimits& limits);

} // namespace vl::platform
