#pragma once

// Pictures that libswscale writes into. Its vector code writes whole vectors: a row whose width is
// no multiple of them is written past its end (a 426-pixel row of BGRA by 24 bytes, a 2-pixel one
// by 56), and the last row past the picture's memory, into the heap. Every picture it writes has
// rows of 64-byte multiples (the widest vectors) and a spare row below each plane, in memory of
// its own. Every libswscale destination of the program is made here.
extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <QImage>
#include <QSize>

#include <cstdint>

namespace vl::platform::libav {

// Bytes of a `width` x `height` picture of `format` laid out that way; negative when the format or
// the size cannot be.
int scaledPictureBytes(AVPixelFormat format, int width, int height);
// Points the planes of `frame` (its format, width and height set) into `memory`, which holds
// scaledPictureBytes of them and starts on a 64-byte boundary.
bool fillScaledPicture(AVFrame* frame, uint8_t* memory);
// Gives `frame` (its format, width and height set, no picture yet) such a picture of its own.
bool allocateScaledPicture(AVFrame* frame);
// Leaves `frame` (such a picture) with a picture that no one else holds, to be written whole: when
// another holds it (an encoder still reading it), a new one takes its place, its pixels not kept.
bool makeScaledPictureWritable(AVFrame* frame);

// An image laid out that way (32 bits a pixel); null when memory is short.
QImage scaledImage(QSize size, QImage::Format format = QImage::Format_RGB32);
// Whether `image` is such an image of that size and format that nothing else shares: libswscale
// may write into it again. (An image shared elsewhere would copy itself, unpadded, when written.)
bool isScaledImage(const QImage& image, QSize size, QImage::Format format = QImage::Format_RGB32);

} // namespace vl::platform::libav
