#include "platform/pasteboard/pasteboard.h"

namespace vl::platform {

Pasteboard::~Pasteboard() = default;

std::optional<QString> Pasteboard::string() const
{
    if (const auto item = contents())
        return item->string();
    return std::nullopt;
}

} // namespace vl::platform
