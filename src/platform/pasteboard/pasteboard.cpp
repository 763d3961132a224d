#include "platform/pasteboard/pasteboard.h"

namespace vl::platform {

Pasteboard::~Pasteboard() = default;

std::optional<PasteboardItem> Pasteboard::boundedContents(qint64 maxBytesPerType) const
{
    std::optional<PasteboardItem> item = contents();
    if (!item || maxBytesPerType < 0)
        return item;
    std::erase_if(item->representations, [maxBytesPerType](const PasteboardItem::Representation& representation) {
        return representation.data.size() > maxBytesPerType;
    });
    if (item->isEmpty())
        return std::nullopt;
    return item;
}

void Pasteboard::read(const PasteboardReadLimits& limits, std::function<void(PasteboardRead)> done)
{
    PasteboardRead result;
    result.item = contents();
    if (result.item) {
        std::erase_if(result.item->representations, [&](const PasteboardItem::Representation& representation) {
            const qint64 limit = limits.limitFor(representation.type);
            if (limit < 0 || representation.data.size() <= limit)
                return false;
            result.oversizedTypes.push_back(representation.type);
            return true;
        });
        if (result.item->isEmpty())
            result.item.reset();
    }
    done(std::move(result));
}

std::optional<QString> Pasteboard::string() const
{
    if (const auto item = contents())
        return item->string();
    return std::nullopt;
}

} // namespace vl::platform
