#include "platform/media/linux/libav_scaled_picture.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
}

#include <climits>
#include <cstddef>

namespace vl::platform::libav {

namespace {

constexpr int kScaledRowAlign = 64;

int alignedRow(int bytes)
{
    return (bytes + kScaledRowAlign - 1) & ~(kScaledRowAlign - 1);
}

bool scaledLinesizes(AVPixelFormat format, int width, int linesizes[4])
{
    if (width < 1 || av_image_fill_linesizes(linesizes, format, width) < 0)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (linesizes[i] > INT_MAX - kScaledRowAlign)
            return false;
        linesizes[i] = alignedRow(linesizes[i]);
    }
    return true;
}

// Two rows more than the picture: a plane of half the rows (4:2:0 chroma) gets a spare one too.
constexpr int kSpareRows = 2;

} // namespace

int scaledPictureBytes(AVPixelFormat format, int width, int height)
{
    int linesizes[4] = {};
    if (height < 1 || height > INT_MAX - kSpareRows || !scaledLinesizes(format, width, linesizes))
        return -1;
    ptrdiff_t rows[4];
    for (int i = 0; i < 4; ++i)
        rows[i] = linesizes[i];
    size_t sizes[4] = {};
    if (av_image_fill_plane_sizes(sizes, format, height + kSpareRows, rows) < 0)
        return -1;
    size_t total = 0;
    for (const size_t size : sizes) {
        if (size > size_t(INT_MAX) - total)
            return -1;
        total += size;
    }
    return int(total);
}

bool fillScaledPicture(AVFrame* frame, uint8_t* memory)
{
    const auto format = AVPixelFormat(frame->format);
    int linesizes[4] = {};
    if (!memory || frame->height < 1 || !scaledLinesizes(format, frame->width, linesizes)
        || av_image_fill_pointers(frame->data, format, frame->height + kSpareRows, memory, linesizes) < 0)
        return false;
    for (int i = 0; i < 4; ++i)
        frame->linesize[i] = linesizes[i];
    return true;
}

bool allocateScaledPicture(AVFrame* frame)
{
    const int bytes = scaledPictureBytes(AVPixelFormat(frame->format), frame->width, frame->height);
    if (bytes <= 0)
        return false;
    AVBufferRef* buffer = av_buffer_alloc(size_t(bytes));
    if (!buffer)
        return false;
    if (!fillScaledPicture(frame, buffer->data)) {
        av_buffer_unref(&buffer);
        return false;
    }
    frame->buf[0] = buffer;
    frame->extended_data = frame->data;
    return true;
}

bool makeScaledPictureWritable(AVFrame* frame)
{
    if (av_frame_is_writable(frame))
        return true;
    AVFrame* fresh = av_frame_alloc();
    if (!fresh)
        return false;
    fresh->format = frame->format;
    fresh->width = frame->width;
    fresh->height = frame->height;
    const bool made = allocateScaledPicture(fresh) && av_frame_copy_props(fresh, frame) >= 0;
    if (made) {
        av_frame_unref(frame);
        av_frame_move_ref(frame, fresh);
    }
    av_frame_free(&fresh);
    return made;
}

QImage scaledImage(QSize size, QImage::Format format)
{
    if (size.isEmpty() || size.width() > (INT_MAX - kScaledRowAlign) / 4)
        return {};
    const int stride = alignedRow(size.width() * 4);
    auto* memory = static_cast<uchar*>(av_malloc(size_t(stride) * (size_t(size.height()) + 1)));
    if (!memory)
        return {};
    QImage image(memory, size.width(), size.height(), stride, format, &av_free, memory);
    if (image.isNull())
        av_free(memory);
    return image;
}

bool isScaledImage(const QImage& image, QSize size, QImage::Format format)
{
    return image.size() == size && image.format() == format && image.isDetached()
           && image.bytesPerLine() == alignedRow(size.width() * 4);
}

} // namespace vl::platform::libav
