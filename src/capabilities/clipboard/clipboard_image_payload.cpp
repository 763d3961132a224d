#include "capabilities/clipboard/clipboard_image_payload.h"

#include "capabilities/clipboard/clipboard_pasteboard_types.h"
#include "core/image_file.h"

namespace vl::clipboard {

std::optional<ClipboardImagePayload> ClipboardImagePayload::read(const platform::PasteboardItem& item)
{
    for (const core::ImageFile::Kind& kind : core::ImageFile::Kind::all()) {
        const auto mime = pasteboardTypes::mimeTypeForImageType(kind.pasteboardType);
        if (!mime)
            continue;
        const auto data = item.data(*mime);
        if (data && !data->isEmpty())
            return ClipboardImagePayload{*data, kind.pasteboardType, kind.fileExtension};
    }
    return std::nullopt;
}

} // namespace vl::clipboard
