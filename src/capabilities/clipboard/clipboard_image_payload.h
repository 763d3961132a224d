#pragma once

// The image a copy holds: the bytes of its first image type in the fixed order of the image kinds
// (PNG, JPEG, HEIC, GIF, TIFF), that kind's uniform type and file extension.
#include "platform/pasteboard/pasteboard_item.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vl::clipboard {

struct ClipboardImagePayload {
    QByteArray data;
    QString type;          // the uniform type, "public.png"
    QString fileExtension; // "png"

    static std::optional<ClipboardImagePayload> read(const platform::PasteboardItem& item);
    friend bool operator==(const ClipboardImagePayload&, const ClipboardImagePayload&) = default;
};

} // namespace vl::clipboard
