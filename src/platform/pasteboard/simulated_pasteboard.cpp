#include "platform/pasteboard/simulated_pasteboard.h"

#include <utility>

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

void SimulatedPasteboard::copyFromOtherApplication(const std::optional<PasteboardItem>& item,
                                                   const std::optional<RunningApplication>& owner)
{
    change(item, false);
    m_owner = owner;
}

void SimulatedPasteboard::read(const PasteboardReadLimits& limits, std::function<void(PasteboardRead)> done)
{
    if (m_holdReads) {
        m_heldReads.emplace_back(limits, std::move(done));
        return;
    }
    const std::optional<RunningApplication> owner = m_owner;
    Pasteboard::read(limits, [owner, done = std::move(done)](PasteboardRead result) {
        result.owner = owner;
        done(std::move(result));
    });
}

int SimulatedPasteboard::answerHeldReads()
{
    // Reads asked for while these are answered wait for the next call.
    const auto held = std::exchange(m_heldReads, {});
    const std::optional<RunningApplication> owner = m_owner;
    for (const auto& [limits, done] : held) {
        Pasteboard::read(limits, [owner, done = done](PasteboardRead result) {
            result.owner = owner;
            done(std::move(result));
        });
    }
    return int(held.size());
}

void SimulatedPasteboard::change(std::optional<PasteboardItem> contents, bool own)
{
    m_contents = std::move(contents);
    m_selection.reset();
    m_lastChangeOwn = own;
    m_owner.reset();
    m_readsByOthers.reset();
    ++m_changeCount;
    if (own)
        m_ownChanges.push_back(m_contents);
    Q_EMIT changed();
}

} // namespace vl::platform
