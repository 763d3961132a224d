#include "platform/pasteboard/simulated_pasteboard.h"

namespace vl::platform {

bool SimulatedPasteboard::write(const PasteboardItem& item)
{
    if (m_failingWrites > 0) {
        --m_failingWrites;
        PasteboardItem partial;
        if (!item.representations.empty())
            partial.representations.push_back(item.representations.front());
        change(partial.isEmpty() ? std::nullopt : std::optional(partial), true);
        return false;
    }
    change(item.isEmpty() ? std::nullopt : std::optional(item), true);
    return true;
}

bool SimulatedPasteboard::clear()
{
    change(std::nullopt, true);
    return true;
}

void SimulatedPasteboard::copyFromOtherApplication(const std::optional<PasteboardItem>& item)
{
    change(item, false);
}

void SimulatedPasteboard::change(std::optional<PasteboardItem> contents, bool own)
{
    m_contents = std::move(contents);
    ++m_changeCount;
    if (own)
        m_ownChanges.push_back(m_contents);
    Q_EMIT changed();
}

} // namespace vl::platform
