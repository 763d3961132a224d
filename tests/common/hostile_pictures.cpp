#include "common/hostile_pictures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <zlib.h>

#include <vector>

namespace vl::test {

namespace {

void hostileLittle16(QByteArray& out, quint16 value)
{
    out.append(char(value & 0xff));
    out.append(char(value >> 8));
}

void hostileLittle32(QByteArray& out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

} // namespace

QByteArray repeatedScanJpeg(int side, int repeats, const QByteArray& beforeScan, const QByteArray& afterHeader)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(120, 130, 140));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.setQuality(90);
    if (!writer.write(image))
        return {};
    return withRepeatedLastScan(data, repeats, beforeScan, afterHeader);
}

QByteArray withRepeatedLastScan(const QByteArray& data, int repeats, const QByteArray& beforeScan,
                                const QByteArray& afterHeader)
{
    // The last scan (an AC scan of a flat picture: a few end-of-band runs) up to the end marker.
    const qsizetype lastScan = data.lastIndexOf(QByteArray("\xff\xda", 2));
    const qsizetype end = data.lastIndexOf(QByteArray("\xff\xd9", 2));
    if (lastScan < 0 || end < lastScan)
        return {};
    QByteArray scan = data.mid(lastScan, end - lastScan);
    const qsizetype header = 2 + ((qsizetype(uchar(scan[2])) << 8) | uchar(scan[3]));
    scan = beforeScan + scan.left(header) + afterHeader + scan.mid(header);
    QByteArray out = data.left(end);
    out.reserve(out.size() + scan.size() * repeats + 2);
    for (int i = 0; i < repeats; ++i)
        out += scan;
    out += QByteArray("\xff\xd9", 2);
    return out;
}

namespace {

QByteArray hostileGifScreen(int screenSide)
{
    QByteArray out("GIF89a");
    hostileLittle16(out, quint16(screenSide));
    hostileLittle16(out, quint16(screenSide));
    out.append(char(0x80)); // a global colour table of two colours
    out.append('\0');
    out.append('\0');
    out.append(QByteArray("\0\0\0\xff\xff\xff", 6));
    return out;
}

void hostileGifFrameHeader(QByteArray& out, int frameSide)
{
    out.append(char(0x2c));
    hostileLittle16(out, 0);
    hostileLittle16(out, 0);
    hostileLittle16(out, quint16(frameSide));
    hostileLittle16(out, quint16(frameSide));
    out.append('\0');
}

void hostileGifSubBlocks(QByteArray& out, const QByteArray& stream)
{
    for (qsizetype at = 0; at < stream.size(); at += 255) {
        const QByteArray block = stream.mid(at, 255);
        out.append(char(block.size()));
        out += block;
    }
    out.append('\0');
}

// A whole frame of side x side pixels of the first colour: a clear code and two pixels, again and
// again, so that the codes stay 3 bits long.
void hostileGifSmallFrame(QByteArray& out, int side)
{
    hostileGifFrameHeader(out, side);
    out.append(char(2));
    QByteArray stream;
    quint32 bits = 0;
    int pending = 0;
    const auto put = [&](int code) {
        bits |= quint32(code) << pending;
        pending += 3;
        while (pending >= 8) {
            stream.append(char(bits & 0xff));
            bits >>= 8;
            pending -= 8;
        }
    };
    for (int pixels = 0; pixels < side * side; pixels += 2) {
        put(4);
        put(0);
        put(0);
    }
    put(5);
    if (pending > 0)
        stream.append(char(bits & 0xff));
    hostileGifSubBlocks(out, stream);
}

void hostileGifLargeFrame(QByteArray& out, int frameSide, qint64 codes)
{
    hostileGifFrameHeader(out, frameSide);
    const int minimumCodeSize = 2;
    out.append(char(minimumCodeSize));
    QByteArray stream;
    quint64 bits = 0;
    int pending = 0;
    int codeSize = minimumCodeSize + 1;
    const auto put = [&](int code) {
        bits |= quint64(code) << pending;
        pending += codeSize;
        while (pending >= 8) {
            stream.append(char(bits & 0xff));
            bits >>= 8;
            pending -= 8;
        }
    };
    const int clear = 1 << minimumCodeSize;
    put(clear);
    put(0);
    // Each code names the entry it makes (the previous string and its first pixel), so the
    // strings grow by one pixel a code until the table is full; then its last, longest entry
    // again and again.
    int next = clear + 2;
    while (next < 4096) {
        put(next);
        ++next;
        if (next == (1 << codeSize) && codeSize < 12)
            ++codeSize;
    }
    for (qint64 i = 0; i < codes; ++i)
        put(4095);
    put(clear + 1);
    if (pending > 0)
        stream.append(char(bits & 0xff));
    hostileGifSubBlocks(out, stream);
}

} // namespace

QByteArray oversizedFrameGif(int screenSide, int frameSide, qint64 codes)
{
    QByteArray out = hostileGifScreen(screenSide);
    hostileGifLargeFrame(out, frameSide, codes);
    out.append(';');
    return out;
}

QByteArray oversizedSecondFrameGif(int screenSide, int frameSide, qint64 codes)
{
    QByteArray out = hostileGifScreen(screenSide);
    hostileGifSmallFrame(out, screenSide);
    hostileGifLargeFrame(out, frameSide, codes);
    out.append(';');
    return out;
}

QByteArray deflatedTiff(quint32 width, quint32 height)
{
    // The strip: zlib's deflate of the rows of zeros, fed a row at a time.
    QByteArray strip;
    z_stream z{};
    deflateInit(&z, 9);
    const std::vector<unsigned char> row(size_t(width) * 3, 0);
    std::vector<unsigned char> chunk(1 << 16);
    for (quint32 y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = last ? nullptr : const_cast<unsigned char*>(row.data());
        z.avail_in = last ? 0 : uInt(row.size());
        do {
            z.next_out = chunk.data();
            z.avail_out = uInt(chunk.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            strip.append(reinterpret_cast<const char*>(chunk.data()), qsizetype(chunk.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);

    QByteArray out("II*\0", 4);
    hostileLittle32(out, 8);
    const int entries = 10;
    const quint32 bitsAt = 8 + 2 + entries * 12 + 4;
    const quint32 stripAt = bitsAt + 6;
    hostileLittle16(out, entries);
    const auto entry = [&](quint16 tag, quint16 type, quint32 count, quint32 value) {
        hostileLittle16(out, tag);
        hostileLittle16(out, type);
        hostileLittle32(out, count);
        if (type == 3 && count == 1) {
            hostileLittle16(out, quint16(value));
            hostileLittle16(out, 0);
        } else {
            hostileLittle32(out, value);
        }
    };
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, 3, bitsAt); // 8 bits a sample
    entry(259, 3, 1, 8);      // Deflate
    entry(262, 3, 1, 2);      // RGB
    entry(273, 4, 1, stripAt);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, height); // one strip
    entry(279, 4, 1, quint32(strip.size()));
    entry(284, 3, 1, 1);
    hostileLittle32(out, 0);
    for (int i = 0; i < 3; ++i)
        hostileLittle16(out, 8);
    out += strip;
    return out;
}

bool writeDeflatedTiff(const QString& path, quint32 width, quint32 height)
{
    const QByteArray data = deflatedTiff(width, height);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.flush();
}

} // namespace vl::test
