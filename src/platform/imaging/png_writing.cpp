#include "platform/imaging/png_writing.h"
#include "platform/imaging/png_errors.h"

#include <QColorSpace>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <new>
#include <vector>

namespace vl::platform {

namespace {

// zlib's level 3: on screenshots levels 1 to 3 cost the same instructions (all three are zlib's
// fast deflate), and 3 finds the most repeats of the three.
constexpr int pngWriteCompressionLevel = 3;
// Fewer, larger IDAT chunks; the text chunks still come first, within a reader's first bytes.
constexpr size_t pngWriteBufferSize = 64 * 1024;
// Rows converted at a time: a 4K band stays within a quarter megabyte.
constexpr int pngWriteBandRows = 16;

struct PngWriteSink {
    QByteArray* bytes = nullptr;
};

void pngWriteData(png_structp png, png_bytep data, size_t length)
{
    auto* sink = static_cast<PngWriteSink*>(png_get_io_ptr(png));
    bool appended = true;
    try {
        sink->bytes->append(reinterpret_cast<const char*>(data), qsizetype(length));
    } catch (const std::bad_alloc&) {
        appended = false;
    }
    // Outside the handler: the jump must not leave a caught exception behind.
    if (!appended)
        png_error(png, "out of memory");
}

void pngWriteFlush(png_structp) {}

struct PngWriteHandle {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriteHandle()
    {
        if (png)
            png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

// Everything the chunks need, prepared before the jump buffer is set: no C++ object is made or
// destroyed between a setjmp and a longjmp, so the pixels are converted between the calls below.
struct PngWriteHeader {
    QSize size;
    bool alpha = false;
    int dotsPerMeterX = 0;
    int dotsPerMeterY = 0;
    std::vector<png_text>* texts = nullptr;
    const QByteArray* profileName = nullptr;
    const QByteArray* profile = nullptr;
};

bool pngWriteStart(PngWriteHandle& handle, const PngWriteHeader& header)
{
    if (setjmp(png_jmpbuf(handle.png)))
        return false;
    png_set_IHDR(handle.png, handle.info, png_uint_32(header.size.width()), png_uint_32(header.size.height()), 8,
                 header.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(handle.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(handle.png, pngWriteCompressionLevel);
    png_set_compression_buffer_size(handle.png, pngWriteBufferSize);
    if (header.dotsPerMeterX > 0 && header.dotsPerMeterY > 0)
        png_set_pHYs(handle.png, handle.info, png_uint_32(header.dotsPerMeterX), png_uint_32(header.dotsPerMeterY),
                     PNG_RESOLUTION_METER);
    if (!header.texts->empty())
        png_set_text(handle.png, handle.info, header.texts->data(), int(header.texts->size()));
    if (!header.profile->isEmpty())
        png_set_iCCP(handle.png, handle.info, header.profileName->constData(), PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(header.profile->constData()), png_uint_32(header.profile->size()));
    png_write_info(handle.png, handle.info);
    return true;
}

// `rows` lines of `bytesPerLine` bytes each, already in the file's byte order.
bool pngWriteRows(PngWriteHandle& handle, const uchar* first, qsizetype bytesPerLine, int rows)
{
    if (setjmp(png_jmpbuf(handle.png)))
        return false;
    for (int row = 0; row < rows; ++row)
        png_write_row(handle.png, first + row * bytesPerLine);
    return true;
}

bool pngWriteFinish(PngWriteHandle& handle)
{
    if (setjmp(png_jmpbuf(handle.png)))
        return false;
    png_write_end(handle.png, nullptr);
    return true;
}

} // namespace

std::optional<QByteArray> encodePng(const QImage& source, int dotsPerMeter)
{
    if (source.isNull())
        return std::nullopt;
    const bool alpha = source.hasAlphaChannel();
    QImage image = source;
    const QImage::Format format = image.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (image.isNull())
            return std::nullopt;
    }

    // The text's bytes stay alive in `textBytes` while libpng copies them.
    std::vector<QByteArray> textBytes;
    std::vector<png_text> texts;
    const QStringList keys = image.textKeys();
    textBytes.reserve(size_t(keys.size()) * 2);
    for (const QString& key : keys) {
        // A PNG keyword is 1 to 79 Latin-1 characters.
        QByteArray keyword = key.toLatin1().left(79);
        if (keyword.isEmpty())
            continue;
        const QString value = image.text(key);
        const bool latin1 = QString::fromLatin1(value.toLatin1()) == value;
        textBytes.push_back(std::move(keyword));
        png_text text{};
        text.key = textBytes.back().data();
        textBytes.push_back(latin1 ? value.toLatin1() : value.toUtf8());
        text.text = textBytes.back().data();
        if (latin1) {
            text.compression = PNG_TEXT_COMPRESSION_NONE;
            text.text_length = size_t(textBytes.back().size());
        } else {
            text.compression = PNG_ITXT_COMPRESSION_NONE;
            text.itxt_length = size_t(textBytes.back().size());
        }
        texts.push_back(text);
    }

    QByteArray profile;
    QByteArray profileName;
    if (image.colorSpace().isValid()) {
        profile = image.colorSpace().iccProfile();
        profileName = image.colorSpace().description().toLatin1().left(79);
        if (profileName.isEmpty())
            profileName = QByteArrayLiteral("Custom");
    }

    PngWriteHandle handle;
    handle.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_errors::fail, png_errors::quiet);
    if (!handle.png)
        return std::nullopt;
    handle.info = png_create_info_struct(handle.png);
    if (!handle.info)
        return std::nullopt;
    QByteArray bytes;
    PngWriteSink sink{&bytes};
    png_set_write_fn(handle.png, &sink, pngWriteData, pngWriteFlush);
    const PngWriteHeader header{image.size(),
                                alpha,
                                dotsPerMeter > 0 ? dotsPerMeter : image.dotsPerMeterX(),
                                dotsPerMeter > 0 ? dotsPerMeter : image.dotsPerMeterY(),
                                &texts,
                                &profileName,
                                &profile};
    if (!pngWriteStart(handle, header))
        return std::nullopt;
    // Qt's own conversions to the file's byte order (R, G, B and straight alpha), a band of rows at
    // a time: the same pixel values Qt's writer stored, without a second full-size image.
    const QImage::Format rowFormat = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    for (int y = 0; y < image.height(); y += pngWriteBandRows) {
        const int rows = std::min(pngWriteBandRows, image.height() - y);
        const QImage band(image.constScanLine(y), image.width(), rows, image.bytesPerLine(), image.format());
        const QImage converted = band.convertToFormat(rowFormat);
        if (converted.isNull() || !pngWriteRows(handle, converted.constBits(), converted.bytesPerLine(), rows))
            return std::nullopt;
    }
    if (!pngWriteFinish(handle))
        return std::nullopt;
    return bytes;
}

} // namespace vl::platform
