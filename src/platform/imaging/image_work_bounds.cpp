#include "platform/imaging/image_work_bounds.h"

#include <cstring>
#include <optional>

namespace vl::platform {

namespace {

using WorkBytes = const unsigned char*;

quint32 workBigEndian16(WorkBytes b)
{
    return (quint32(b[0]) << 8) | quint32(b[1]);
}

quint32 workLittleEndian16(WorkBytes b)
{
    return quint32(b[0]) | (quint32(b[1]) << 8);
}

// The scans of the JPEG stream in [data, data + size), stopping at `stopAfter` + 1; none when the
// bytes are not a JPEG stream. Markers are found as libjpeg finds them: whatever lies between two
// of them is passed over (a scan's coded data with its stuffed zero bytes, bytes that belong to
// nothing, restart markers wherever they stand, fill bytes before a marker), and only a segment
// with a length is stepped over whole. Reading a scan's data up to "the next marker" instead lost
// count where a restart marker stood where that reading did not expect one, and libjpeg went on
// to walk every scan after it.
std::optional<int> jpegScanCount(WorkBytes data, qsizetype size, int stopAfter)
{
    if (size < 4 || data[0] != 0xff || data[1] != 0xd8)
        return std::nullopt;
    int scans = 0;
    qsizetype at = 2;
    while (at < size) {
        const void* found = std::memchr(data + at, 0xff, size_t(size - at));
        if (!found)
            return scans;
        at = static_cast<WorkBytes>(found) - data;
        while (at < size && data[at] == 0xff) // fill bytes
            ++at;
        if (at >= size)
            return scans;
        const unsigned char marker = data[at++];
        // A stuffed zero byte, and the markers that have no length (restart markers, TEM).
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue;
        if (marker == 0xd9 || marker == 0xd8) // end of image; a second start is an error to libjpeg
            return scans;
        if (at + 2 > size)
            return scans;
        const qsizetype length = workBigEndian16(data + at);
        if (length < 2)
            return scans;
        if (marker == 0xda && ++scans > stopAfter)
            return scans;
        at += length;
    }
    return scans;
}

bool gifExceeds(const QByteArray& data, const ImageWorkLimits& limits)
{
    const auto* b = reinterpret_cast<WorkBytes>(data.constData());
    const qsizetype size = data.size();
    if (size < 13)
        return false;
    const qint64 screenWidth = workLittleEndian16(b + 6);
    const qint64 screenHeight = workLittleEndian16(b + 8);
    if (screenWidth * screenHeight > limits.largestPixelCount)
        return true;
    qsizetype at = 13;
    if (b[10] & 0x80)
        at += 3 * (qsizetype(1) << ((b[10] & 7) + 1));
    const auto skipSubBlocks = [&] {
        while (at < size) {
            const unsigned char length = b[at++];
            if (length == 0)
                return true;
            at += length;
        }
        return false;
    };
    while (at < size) {
        const unsigned char introducer = b[at++];
        if (introducer == 0x3b) // trailer
            return false;
        if (introducer == 0x21) { // extension: its label, then sub-blocks
            ++at;
            if (!skipSubBlocks())
                return false;
            continue;
        }
        if (introducer != 0x2c || at + 9 > size)
            return false;
        // Every frame, not only the first: the reader's size question walks them all, and a frame
        // is decoded over its own area whatever the screen.
        const qint64 width = workLittleEndian16(b + at + 4);
        const qint64 height = workLittleEndian16(b + at + 6);
        if (width * height > limits.largestPixelCount)
            return true;
        const unsigned char flags = b[at + 8];
        at += 9;
        if (flags & 0x80)
            at += 3 * (qsizetype(1) << ((flags & 7) + 1));
        ++at; // the LZW code size
        if (!skipSubBlocks())
            return false;
    }
    return false;
}

} // namespace

bool exceedsImageWork(const QByteArray& data, const ImageWorkLimits& limits)
{
    if (data.startsWith("\xff\xd8")) {
        const auto scans = jpegScanCount(reinterpret_cast<WorkBytes>(data.constData()), data.size(),
                                         limits.largestScanCount);
        return scans && *scans > limits.largestScanCount;
    }
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return gifExceeds(data, limits);
    return false;
}

} // namespace vl::platform
