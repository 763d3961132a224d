#pragma once

// Puts the user's earlier clipboard back a moment after a paste that borrowed it, unless the
// clipboard changed again meanwhile. Where the clipboard tells whether another program has read
// the borrowed contents, they stay until one has (a terminal, a loaded machine may take a while),
// for at most `readDeadline`. One restorer is shared by everything that pastes through a
// borrowed clipboard, so two quick pastes restore what was there before the first. Main thread.
#include "platform/pasteboard/pasteboard.h"
#include "shortcuts/pasteboard_snapshot.h"
#include "support/scheduler.h"

#include <chrono>
#include <functional>
#include <optional>

namespace vl::shortcuts {

class ClipboardRestorer {
public:
    ClipboardRestorer(platform::Pasteboard& pasteboard, support::Scheduler& scheduler,
                      std::chrono::milliseconds delay = std::chrono::milliseconds(500),
                      std::function<void()> didRestore = {});
    ~ClipboardRestorer();

    platform::Pasteboard& pasteboard() const { return m_pasteboard; }
    const std::optional<PasteboardSnapshot>& pendingSnapshot() const { return m_pendingSnapshot; }
    std::optional<qint64> pendingChangeCount() const { return m_pendingChangeCount; }

    // Replaces any pending restore: after the delay (and the read, see above), when the clipboard
    // has not changed since this call, the snapshot is written back and didRestore runs.
    void scheduleRestore(PasteboardSnapshot snapshot);

    static constexpr std::chrono::milliseconds readDeadline{10000};
    static constexpr std::chrono::milliseconds readCheckInterval{100};

private:
    platform::Pasteboard& m_pasteboard;
    support::Scheduler& m_scheduler;
    std::chrono::milliseconds m_delay;
    std::function<void()> m_didRestore;
    std::optional<PasteboardSnapshot> m_pendingSnapshot;
    std::optional<qint64> m_pendingChangeCount;
    support::ScheduledCall m_pendingRestore;

    void restoreWhenRead(std::chrono::milliseconds waited);
};

} // namespace vl::shortcuts
