#include "platform/imaging/png_scaled_reading.h"

#include "platform/imaging/image_decoding_budget.h"
#include "platform/imaging/png_errors.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace vl::platform {

namespace {

struct PngScaledSource {
    const unsigned char* data = nullptr;
    size_t size = 0;
    size_t at = 0;
};

void pngScaledReadData(png_structp png, png_bytep out, size_t length)
{
    auto* source = static_cast<PngScaledSource*>(png_get_io_ptr(png));
    if (length > source->size - source->at)
        png_error(png, "truncated");
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

struct PngScaledHandle {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngScaledHandle()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

struct PngScaledHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int channels = 0;
    bool interlaced = false;
    bool exif = false;
};

// Reads the chunks before the pixels and sets the conversions to 8-bit BGR or BGRA. Kept apart
// from the rows: no C++ object lives between a setjmp and its longjmp.
bool pngScaledReadHeader(PngScaledHandle& handle, PngScaledHeader& header)
{
    if (setjmp(png_jmpbuf(handle.png)))
        return false;
    png_read_info(handle.png, handle.info);
    int depth = 0;
    int colour = 0;
    int interlace = 0;
    png_get_IHDR(handle.png, handle.info, &header.width, &header.height, &depth, &colour, &interlace, nullptr,
                 nullptr);
    header.interlaced = interlace != PNG_INTERLACE_NONE;
#ifdef PNG_eXIf_SUPPORTED
    header.exif = png_get_valid(handle.png, handle.info, PNG_INFO_eXIf) != 0;
#endif
    png_set_expand(handle.png);
    png_set_strip_16(handle.png);
    png_set_gray_to_rgb(handle.png);
    png_set_bgr(handle.png);
    png_read_update_info(handle.png, handle.info);
    header.channels = png_get_channels(handle.png, handle.info);
    return png_get_rowbytes(handle.png, handle.info) == size_t(header.width) * size_t(header.channels);
}

// Sums the premultiplied pixels of a band of source rows per output column, and writes the band's
// average as one output row when the next band starts.
class PngScaledAverage {
public:
    PngScaledAverage(int sourceWidth, int sourceHeight, int channels, QImage& out)
        : m_sourceHeight(sourceHeight)
        , m_channels(channels)
        , m_out(out)
        , m_column(size_t(sourceWidth))
        , m_columnCount(size_t(out.width()), 0)
        , m_sums(size_t(out.width()) * 4, 0)
    {
        for (int x = 0; x < sourceWidth; ++x) {
            m_column[size_t(x)] = uint32_t(qint64(x) * out.width() / sourceWidth) * 4;
            ++m_columnCount[m_column[size_t(x)] / 4];
        }
    }

    void add(const unsigned char* row, int y)
    {
        const int band = int(qint64(y) * m_out.height() / m_sourceHeight);
        if (band != m_band) {
            flush();
            m_band = band;
        }
        ++m_rows;
        uint32_t* const sums = m_sums.data();
        const uint32_t* column = m_column.data();
        const uint32_t* const end = column + m_column.size();
        if (m_channels == 3) {
            for (; column != end; ++column, row += 3) {
                uint32_t* sum = sums + *column;
                sum[0] += row[0];
                sum[1] += row[1];
                sum[2] += row[2];
            }
        } else {
            for (; column != end; ++column, row += 4) {
                uint32_t* sum = sums + *column;
                const uint32_t alpha = row[3];
                sum[0] += row[0] * alpha;
                sum[1] += row[1] * alpha;
                sum[2] += row[2] * alpha;
                sum[3] += alpha;
            }
        }
    }

    void flush()
    {
        if (m_rows == 0 || m_band < 0 || m_band >= m_out.height())
            return;
        auto* out = reinterpret_cast<uint32_t*>(m_out.scanLine(m_band));
        for (size_t x = 0; x < m_columnCount.size(); ++x) {
            uint32_t* sum = m_sums.data() + x * 4;
            const uint32_t n = m_columnCount[x] * m_rows;
            if (m_channels == 3) {
                const uint32_t half = n / 2;
                out[x] = 0xff000000u | (((sum[2] + half) / n) << 16) | (((sum[1] + half) / n) << 8) |
                         ((sum[0] + half) / n);
            } else {
                const uint32_t whole = n * 255;
                const uint32_t half = whole / 2;
                out[x] = (((sum[3] + n / 2) / n) << 24) | (((sum[2] + half) / whole) << 16) |
                         (((sum[1] + half) / whole) << 8) | ((sum[0] + half) / whole);
            }
            sum[0] = sum[1] = sum[2] = sum[3] = 0;
        }
        m_rows = 0;
    }

private:
    int m_sourceHeight;
    int m_channels;
    QImage& m_out;
    std::vector<uint32_t> m_column; // output column × 4 per source column
    std::vector<uint32_t> m_columnCount;
    std::vector<uint32_t> m_sums;
    int m_band = -1;
    uint32_t m_rows = 0;
};

bool pngScaledReadRows(PngScaledHandle& handle, int height, unsigned char* row, PngScaledAverage& average)
{
    if (setjmp(png_jmpbuf(handle.png)))
        return false;
    for (int y = 0; y < height; ++y) {
        // A decoding no longer wanted stops here (no C++ object of this frame outlives the call).
        if ((y & 15) == 0 && ImageDecodingBudget::shouldStop())
            return false;
        png_read_row(handle.png, row, nullptr);
        average.add(row, y);
    }
    return true;
}

} // namespace

QSize scaledPixelSize(QSize size, int maxPixelSize)
{
    if (size.isEmpty() || maxPixelSize <= 0)
        return {};
    if (std::max(size.width(), size.height()) <= maxPixelSize)
        return size;
    return size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

PngScaledRead readPngScaled(const QByteArray& data, int maxPixelSize, qint64 largestPixelCount)
{
    using Outcome = PngScaledRead::Outcome;
    PngScaledRead result;
    if (data.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(data.constData()), 0, 8) != 0)
        return result;
    PngScaledHandle handle;
    handle.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_errors::fail, png_errors::quiet);
    if (!handle.png)
        return result;
    handle.info = png_create_info_struct(handle.png);
    if (!handle.info)
        return result;
    PngScaledSource input{reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()), 0};
    png_set_read_fn(handle.png, &input, pngScaledReadData);
#ifdef PNG_IGNORE_ADLER32
    // A third of the decoding of a large screenshot went to this checksum.
    png_set_option(handle.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_set_user_limits(handle.png, 1'000'000, 1'000'000);
    PngScaledHeader header;
    if (!pngScaledReadHeader(handle, header) || header.width == 0 || header.height == 0 ||
        qint64(header.width) * qint64(header.height) > largestPixelCount)
        return result;
    if (header.interlaced || header.exif || (header.channels != 3 && header.channels != 4)) {
        result.outcome = Outcome::unsupported;
        return result;
    }
    const QSize source(int(header.width), int(header.height));
    const QSize target = scaledPixelSize(source, maxPixelSize);
    // The sums of a band must fit 32 bits: 255 × 255 for each pixel of the band at most.
    const qint64 band = qint64(source.width() / target.width() + 1) * qint64(source.height() / target.height() + 1);
    if (target.isEmpty() || band * 255 * 255 > qint64(std::numeric_limits<uint32_t>::max())) {
        result.outcome = Outcome::unsupported;
        return result;
    }
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return result;
    std::vector<unsigned char> row(size_t(source.width()) * size_t(header.channels));
    PngScaledAverage average(source.width(), source.height(), header.channels, image);
    if (!pngScaledReadRows(handle, source.height(), row.data(), average))
        return result;
    average.flush();
    result.outcome = Outcome::read;
    result.image = std::move(image);
    return result;
}

} // namespace vl::platform
