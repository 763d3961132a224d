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
    m_pendingRestore = m_scheduler.schedule(m_delay, [this] {
        const std::optional<PasteboardSnapshot> snapshot = std::move(m_pendingSnapshot);
        const std::optional<qint64> count = m_pendingChangeCount;
        m_pendingSnapshot.reset();
        m_pendingChangeCount.reset();
        if (!snapshot || count != m_pasteboard.changeCount())
            return;
        snapshot->restore(m_pasteboard);
        if (m_didRestore)
            m_didRestore();
    });
}

} // namespace vl::shortcuts
