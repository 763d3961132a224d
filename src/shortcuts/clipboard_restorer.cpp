#include "shortcuts/clipboard_restorer.h"

namespace vl::shortcuts {

ClipboardRestorer::ClipboardRestorer(platform::Pasteboard& pasteboard, support::Scheduler& scheduler,
                                     std::chrono::milliseconds delay, std::function<void()> didRestore)
    : m_pasteboard(pasteboard)
    , m_scheduler(scheduler)
    , m_delay(delay)
    , m_didRestore(std::move(didRestore))
{
}

ClipboardRestorer::~ClipboardRestorer()
{
    m_pendingRestore.cancel();
}

void ClipboardRestorer::scheduleRestore(PasteboardSnapshot snapshot)
{
    m_pendingRestore.cancel();
    m_pendingSnapshot = std::move(snapshot);
    m_pendingChangeCount = m_pasteboard.changeCount();
    m_pendingRestore = m_scheduler.schedule(m_delay, [this] { restoreWhenRead(m_delay); });
}

void ClipboardRestorer::restoreWhenRead(std::chrono::milliseconds waited)
{
    // Not read yet by the program the paste went to: it waits, unless the clipboard changed.
    const std::optional<qint64> reads = m_pasteboard.readsByOthers();
    if (reads && *reads == 0 && waited < readDeadline && m_pendingChangeCount == m_pasteboard.changeCount()) {
        const std::chrono::milliseconds next = waited + readCheckInterval;
        m_pendingRestore = m_scheduler.schedule(readCheckInterval, [this, next] { restoreWhenRead(next); });
        return;
    }
    const std::optional<PasteboardSnapshot> snapshot = std::move(m_pendingSnapshot);
    const std::optional<qint64> count = m_pendingChangeCount;
    m_pendingSnapshot.reset();
    m_pendingChangeCount.reset();
    if (!snapshot || count != m_pasteboard.changeCount())
        return;
    snapshot->restore(m_pasteboard);
    if (m_didRestore)
        m_didRestore();
}

} // namespace vl::shortcuts
