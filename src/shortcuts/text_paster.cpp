#include "shortcuts/text_paster.h"

#include "support/log.h"
#include "support/precondition.h"

#include <algorithm>

namespace vl::shortcuts {

namespace {

const support::Log& textPasterLog()
{
    static const support::Log instance(QStringLiteral("text-paster"));
    return instance;
}

} // namespace

SystemTextPaster::SystemTextPaster(Operations operations, support::Scheduler& scheduler,
                                   std::chrono::milliseconds concealedRestoreDelay)
    : m_operations(std::move(operations))
    , m_scheduler(scheduler)
    , m_concealedRestoreDelay(concealedRestoreDelay)
{
    VL_PRECONDITION(m_operations.pasteboard && m_operations.postCommandV && m_operations.postBackspaces,
                    "the text paster needs its pasteboard and key operations");
}

SystemTextPaster::Operations SystemTextPaster::liveOperations(platform::Pasteboard& pasteboard,
                                                               const PasteKeystrokes& keystrokes,
                                                               std::function<void()> didWritePasteboard)
{
    return Operations{
        [pasteboard = QPointer<platform::Pasteboard>(&pasteboard)] { return pasteboard.data(); },
        std::move(didWritePasteboard),
        [&keystrokes] { keystrokes.postPasteChord(); },
        [&keystrokes](int count) { keystrokes.postBackspaces(count); },
        [&keystrokes](std::function<void()> done) { keystrokes.whenPosted(std::move(done)); },
        [&keystrokes](std::function<void()> ready) { keystrokes.whenReadyToType(std::move(ready)); },
    };
}

SystemTextPaster::~SystemTextPaster()
{
    if (m_pending) {
        m_pending->call.cancel();
        runPendingRestore();
    }
}

void SystemTextPaster::paste(const QString& text, bool concealed)
{
    platform::Pasteboard* pasteboard = m_operations.pasteboard();
    VL_PRECONDITION(pasteboard, "the text paster was given no pasteboard");
    const std::optional<platform::PasteboardItem> previous = takePreviousContents(*pasteboard);

    const platform::PasteboardItem item =
        concealed ? platform::PasteboardItem::concealedText(text) : platform::PasteboardItem::text(text);
    if (!pasteboard->write(item)) {
        textPasterLog().error(QStringLiteral("pasteboard write failed concealed=%1").arg(concealed ? "true" : "false"));
        putBack(*pasteboard, previous, concealed);
        throw TextPasteFailure(TextPasteError::pasteboardWriteFailed);
    }
    notifyWrite();

    m_lastPaste.reset();
    try {
        m_operations.postCommandV();
    } catch (...) {
        putBack(*pasteboard, previous, concealed);
        throw;
    }
    m_lastPaste = LastPaste{pasteboard, pasteboard->changeCount()};

    if (concealed) {
        m_pending = PendingRestore{pasteboard, previous, pasteboard->changeCount(), {}};
        const quint64 generation = ++m_pendingGeneration;
        // The target has its time to read from when the chord reached it, not from now.
        auto startTimer = [this, alive = std::weak_ptr<int>(m_alive), generation] {
            if (!alive.lock() || !m_pending || generation != m_pendingGeneration)
                return;
            m_pending->call = m_scheduler.schedule(m_concealedRestoreDelay, [this] { runPendingRestore(); });
        };
        if (m_operations.whenKeysPosted)
            m_operations.whenKeysPosted(std::move(startTimer));
        else
            startTimer();
    }
}

void SystemTextPaster::pressPaste()
{
    m_operations.postCommandV();
}

void SystemTextPaster::deleteBackward(int count)
{
    m_operations.postBackspaces(count);
}

void SystemTextPaster::whenReadyToType(std::function<void()> ready)
{
    if (!ready)
        return;
    if (m_operations.whenReadyToType)
        m_operations.whenReadyToType(std::move(ready));
    else
        ready();
}

void SystemTextPaster::whenPasteArrives(std::function<void()> arrived)
{
    if (!arrived)
        return;
    auto start = [this, alive = std::weak_ptr<int>(m_alive), arrived = std::move(arrived)]() mutable {
        if (!alive.lock()) {
            arrived();
            return;
        }
        awaitArrival(std::chrono::milliseconds(0), std::move(arrived));
    };
    if (m_operations.whenKeysPosted)
        m_operations.whenKeysPosted(std::move(start));
    else
        start();
}

SystemTextPaster::PasteState SystemTextPaster::lastPasteState() const
{
    if (!m_lastPaste || !m_lastPaste->pasteboard
        || m_lastPaste->pasteboard->changeCount() != m_lastPaste->changeCountAfterWrite)
        return PasteState::unknown;
    const std::optional<qint64> reads = m_lastPaste->pasteboard->readsByOthers();
    if (!reads)
        return PasteState::unknown;
    return *reads > 0 ? PasteState::read : PasteState::unread;
}

void SystemTextPaster::awaitArrival(std::chrono::milliseconds waited, std::function<void()> arrived)
{
    const PasteState state = lastPasteState();
    if (state == PasteState::unknown) {
        arrived();
        return;
    }
    if (state == PasteState::read) {
        textPasterLog().info(QStringLiteral("paste read within %1 ms").arg(waited.count()));
        // The application puts the text in place a few steps after it read it, steps that take
        // about as long as those from the paste chord to the read did (Chromium's address bar
        // handles keys that come meanwhile first).
        m_scheduler.schedule(std::min(waited, maximumPasteSettle), std::move(arrived));
        return;
    }
    if (waited >= pasteArrivalDeadline) {
        textPasterLog().info(QStringLiteral("paste not read within %1 ms").arg(waited.count()));
        arrived();
        return;
    }
    m_scheduler.schedule(pasteArrivalCheckInterval, [this, alive = std::weak_ptr<int>(m_alive), waited,
                                                     arrived = std::move(arrived)]() mutable {
        if (!alive.lock()) {
            arrived();
            return;
        }
        awaitArrival(waited + pasteArrivalCheckInterval, std::move(arrived));
    });
}

std::optional<platform::PasteboardItem> SystemTextPaster::takePreviousContents(platform::Pasteboard& pasteboard)
{
    if (m_pending) {
        PendingRestore pending = std::move(*m_pending);
        m_pending.reset();
        pending.call.cancel();
        if (pending.pasteboard == &pasteboard && pasteboard.changeCount() == pending.changeCountAfterWrite)
            return pending.previous;
        if (pending.pasteboard && pending.pasteboard != &pasteboard
            && pending.pasteboard->changeCount() == pending.changeCountAfterWrite)
            putBack(*pending.pasteboard, pending.previous, true);
    }
    // Bounded: a huge copy must not hold up the paste (what is too large is not put back).
    return pasteboard.boundedContents(qint64(16) << 20);
}

void SystemTextPaster::putBack(platform::Pasteboard& pasteboard,
                               const std::optional<platform::PasteboardItem>& previous, bool concealed)
{
    const bool restored = previous ? pasteboard.write(*previous) : pasteboard.clear();
    if (!restored) {
        textPasterLog().error(QStringLiteral("pasteboard restore failed"));
        if (concealed && !pasteboard.clear())
            textPasterLog().fault(QStringLiteral("pasteboard clear failed after a concealed paste"));
    }
    notifyWrite();
}

void SystemTextPaster::runPendingRestore()
{
    if (!m_pending)
        return;
    PendingRestore pending = std::move(*m_pending);
    m_pending.reset();
    // Something else was copied since: the concealed text is gone already, and the new contents
    // are the user's.
    if (!pending.pasteboard || pending.pasteboard->changeCount() != pending.changeCountAfterWrite)
        return;
    putBack(*pending.pasteboard, pending.previous, true);
}

void SystemTextPaster::notifyWrite() const
{
    if (m_operations.didWritePasteboard)
        m_operations.didWritePasteboard();
}

} // namespace vl::shortcuts
