#include "recording/engine/context/recording_page_address.h"

#include "platform/accessibility/accessibility_names.h"

#include <algorithm>
#include <deque>

namespace vl::recording {

namespace {

using PageClock = std::chrono::steady_clock;

struct PageBudget {
    PageClock::time_point until;

    // Asks for an attribute within what is left; none once the time is up or on any failure.
    std::optional<platform::AccessibilityValue> read(platform::AccessibilityInterface& accessibility,
                                                     const platform::AccessibilityElement& element,
                                                     const QString& attribute) const
    {
        const auto left = until - PageClock::now();
        if (left <= PageClock::duration::zero())
            return std::nullopt;
        const auto timeout = std::min<PageClock::duration>(left, RecordingPageAddress::kMessageLimit);
        accessibility.setMessagingTimeout(element, std::chrono::duration<float>(timeout).count());
        auto result = accessibility.copyAttributeValue(element, attribute);
        if (!result.ok() || !result.value)
            return std::nullopt;
        return *result.value;
    }

    bool hasTime() const { return PageClock::now() < until; }
};

} // namespace

std::optional<QString> RecordingPageAddress::read(platform::AccessibilityInterface& accessibility, qint32 pid,
                                                  std::chrono::milliseconds budget)
{
    namespace ax = platform::axAttribute;
    const PageBudget time{PageClock::now() + budget};
    const auto application = accessibility.applicationElement(pid);
    const auto focused = time.read(accessibility, application, ax::focusedWindow);
    const auto window = focused ? focused->element() : std::nullopt;
    if (!window)
        return std::nullopt;
    if (const auto document = time.read(accessibility, *window, ax::document)) {
        if (const auto text = document->string(); text && !text->isEmpty())
            return text;
    }
    std::deque<std::pair<platform::AccessibilityElement, int>> queue{{*window, 0}};
    int visited = 0;
    while (!queue.empty() && time.hasTime() && visited < kElementLimit) {
        const auto [element, depth] = queue.front();
        queue.pop_front();
        ++visited;
        const auto role = time.read(accessibility, element, ax::role);
        if (role && role->string() == platform::axRole::webArea) {
            if (const auto url = time.read(accessibility, element, ax::url)) {
                if (const auto text = url->string(); text && !text->isEmpty())
                    return text;
            }
        }
        if (depth < kDepthLimit && time.hasTime()) {
            if (const auto children = time.read(accessibility, element, ax::children)) {
                if (const auto list = children->elements()) {
                    for (const auto& child : *list)
                        queue.emplace_back(child, depth + 1);
                }
            }
        }
    }
    return std::nullopt;
}

} // namespace vl::recording
