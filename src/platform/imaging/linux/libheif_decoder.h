#pragma once

// HEIC through libheif, opened with dlopen on the first HEIC image so that the library (and the
// codecs it pulls in) is never mapped at start. Without libheif installed HEIC images do not
// decode; everything else is unaffected.
#include "platform/imaging/image_decoding.h"

namespace vl::platform {

class LibheifDecoder final : public HeifDecoding {
public:
    // An ISO base media file whose brand is one of HEIF's.
    bool isHeif(const QByteArray& data) const override;
    std::optional<QImage> decode(const QByteArray& data) const override;
    // Scaled straight from libheif's own pixels: the whole picture is not copied first.
    std::optional<QImage> decodeScaled(const QByteArray& data, int maxPixelSize) const override;
    // Whether libheif could be opened (opens it).
    static bool isAvailable();
};

} // namespace vl::platform
