#include "platform/pasteboard/pasteboard.h"

namespace vl::platform {

Pasteboard::~Pasteboard() = default;

std::optional<PasteboardItem> Pasteboard::boundedContents(qint64 maxBytesPerType) const
{
    std::optional<PasteboardItem> item = contents();
    if (!item || maxBytesPerType < 0)
        return std::nullopt;
    std::erase_if(item->representations, [maxBytesPerType](const PasteboardItem::Representation& representation) {
        return representation.data.size() > maxBytesPerType;
    });
    if (item->isEmpty())
        return std::nullopt;
    return item;
}

std::optional<QString> Pasteboard::string() const
{
    if (const auto item = contents())
        return item->string();
    return std::nullopt;
}

} // namespace vl::platform
