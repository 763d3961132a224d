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

quint32 workBigEndian32(WorkBytes b)
{
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

// One ISO base media box within [at, end): its type, where its contents start and where it ends;
// none when its header does not fit.
struct WorkBox {
    QByteArray type;
    qsizetype contents = 0;
    qsizetype end = 0;
};

std::optional<WorkBox> workBoxAt(WorkBytes data, qsizetype at, qsizetype end)
{
    if (at + 8 > end)
        return std::nullopt;
    qint64 size = workBigEndian32(data + at);
    qsizetype header = 8;
    if (size == 1) { // a 64-bit size follows the type
        if (at + 16 > end)
            return std::nullopt;
        size = qint64((quint64(workBigEndian32(data + at + 8)) << 32) | workBigEndian32(data + at + 12));
        header = 16;
    } else if (size == 0) { // to the end of what holds it
        size = end - at;
    }
    if (size < header || size > end - at)
        return std::nullopt;
    return WorkBox{QByteArray(reinterpret_cast<const char*>(data + at + 4), 4), at + header, at + qsizetype(size)};
}

// The pictures the primary item of a HEIF file is derived from (the tiles of a grid, the layers
// of an overlay), counted from its 'dimg' references; none when the boxes cannot be followed.
std::optional<qint64> heifDerivedCount(WorkBytes data, qsizetype size)
{
    std::optional<WorkBox> meta;
    for (qsizetype at = 0; at < size;) {
        const auto box = workBoxAt(data, at, size);
        if (!box)
            return std::nullopt;
        if (box->type == "meta") {
            meta = box;
            break;
        }
        at = box->end;
    }
    // A full box: a version and flags before its children.
    if (!meta || meta->contents + 4 > meta->end)
        return std::nullopt;
    std::optional<quint32> primary;
    std::optional<WorkBox> iref;
    for (qsizetype at = meta->contents + 4; at < meta->end;) {
        const auto box = workBoxAt(data, at, meta->end);
        if (!box)
            return std::nullopt;
        if (box->type == "pitm") {
            // Version 0 names the item in 16 bits, later ones in 32.
            const bool wide = box->contents < box->end && data[box->contents] != 0;
            if (box->contents + 4 + (wide ? 4 : 2) > box->end)
                return std::nullopt;
            primary = wide ? workBigEndian32(data + box->contents + 4) : workBigEndian16(data + box->contents + 4);
        } else if (box->type == "iref") {
            iref = box;
        }
        at = box->end;
    }
    if (!primary || !iref || iref->contents + 4 > iref->end)
        return primary ? std::optional<qint64>(0) : std::nullopt;
    const int idBytes = data[iref->contents] == 0 ? 2 : 4;
    const auto id = [&](qsizetype at) { return idBytes == 2 ? workBigEndian16(data + at) : workBigEndian32(data + at); };
    qint64 count = 0;
    for (qsizetype at = iref->contents + 4; at < iref->end;) {
        const auto box = workBoxAt(data, at, iref->end);
        if (!box || box->contents + idBytes + 2 > box->end)
            return std::nullopt;
        if (box->type == "dimg" && id(box->contents) == *primary)
            count += workBigEndian16(data + box->contents + idBytes);
        at = box->end;
    }
    return count;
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
    if (data.size() >= 12 && data.mid(4, 4) == "ftyp") {
        const auto derived = heifDerivedCount(reinterpret_cast<WorkBytes>(data.constData()), data.size());
        return derived && *derived > limits.largestTileCount;
    }
    return false;
}

} // namespace vl::platform
