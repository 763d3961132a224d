#pragma once

// The working text paster: writes the text to the clipboard, tells the clipboard history to
// ignore that write, and posts the paste chord (and, for keyword expansion, backspaces). The four
// outside effects are injected operations; PasteKeystrokes makes the production key operations.
//
// The user's clipboard is protected:
// - when the clipboard write or the paste chord fails, the contents from before the paste are
//   put back, so a failed paste never costs the user what they had copied;
// - a concealed text (a password) leaves the clipboard soon after its paste: once the target
//   application has had `concealedRestoreDelay` to read it after the paste chord went out, the contents from before the paste
//   are put back, unless something else was copied meanwhile. A concealed text also carries the
//   markers that keep clipboard managers from recording or syncing it.
// Putting contents back is a write of the program's own, so the clipboard history is told to
// ignore it as well.
//
// Main thread only.
#include "shortcuts/paste_keystrokes.h"
#include "shortcuts/text_pasting.h"

#include "platform/pasteboard/pasteboard.h"
#include "support/scheduler.h"

#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vl::shortcuts {

class SystemTextPaster final : public TextPasting {
public:
    struct Operations {
        // The clipboard to write (the desktop's general clipboard). Must not give none.
        std::function<platform::Pasteboard*()> pasteboard;
        // Tells the clipboard history to ignore the write that just happened; may be empty.
        std::function<void()> didWritePasteboard;
        // Post the paste chord / `count` Delete presses; throw TextPasteFailure.
        std::function<void()> postCommandV;
        std::function<void(int)> postBackspaces;
        // Runs the function once the keys posted so far have gone out (the poster may hold them
        // back while the user still holds a modifier); empty: they go out at once.
        std::function<void(std::function<void()>)> whenKeysPosted;
        // Runs the function once keys asked for then would go out at once; empty: at once.
        std::function<void(std::function<void()>)> whenReadyToType;
    };

    // The operations over the desktop: `pasteboard` and `keystrokes` must outlive the paster.
    static Operations liveOperations(platform::Pasteboard& pasteboard, const PasteKeystrokes& keystrokes,
                                     std::function<void()> didWritePasteboard);

    // Long enough for an application to answer the paste chord by reading the clipboard, short
    // enough that a password does not linger for other programs to read.
    static constexpr std::chrono::milliseconds defaultConcealedRestoreDelay{1000};
    // How long whenPasteArrives waits at most for the application to read the clipboard: long
    // enough for a loaded browser, short enough for keys that wait on it.
    static constexpr std::chrono::milliseconds pasteArrivalDeadline{1000};
    static constexpr std::chrono::milliseconds pasteArrivalCheckInterval{4};
    // After the read, the paste counts as arrived once as long again has passed as the read took,
    // but no longer than this.
    static constexpr std::chrono::milliseconds maximumPasteSettle{200};

    // `scheduler` times the removal of concealed texts and must outlive the paster.
    SystemTextPaster(Operations operations, support::Scheduler& scheduler,
                     std::chrono::milliseconds concealedRestoreDelay = defaultConcealedRestoreDelay);
    // A concealed text still waiting to leave the clipboard leaves it now.
    ~SystemTextPaster() override;
    SystemTextPaster(const SystemTextPaster&) = delete;
    SystemTextPaster& operator=(const SystemTextPaster&) = delete;

    void paste(const QString& text, bool concealed) override;
    void pressPaste() override;
    void deleteBackward(int count) override;
    void whenReadyToType(std::function<void()> ready) override;
    // Arrived once another program read what the last paste wrote (the clipboard counts its reads)
    // and as long again has passed as that took (maximumPasteSettle at most), when the clipboard
    // changed since or cannot count reads, or at pasteArrivalDeadline; counted from when the paste
    // chord went out.
    void whenPasteArrives(std::function<void()> arrived) override;

    // A concealed text is on the clipboard, waiting for its removal.
    bool hasPendingRestore() const { return m_pending.has_value(); }

private:
    struct PendingRestore {
        QPointer<platform::Pasteboard> pasteboard;
        std::optional<platform::PasteboardItem> previous;
        qint64 changeCountAfterWrite = 0;
        support::ScheduledCall call;
    };

    // The contents to put back after this paste: those of before a pending concealed paste when
    // its text is still there, else the clipboard's current contents.
    std::optional<platform::PasteboardItem> takePreviousContents(platform::Pasteboard& pasteboard);
    // Puts `previous` back; when that fails and a concealed text may be on the clipboard, empties
    // it instead. Tells the history.
    void putBack(platform::Pasteboard& pasteboard, const std::optional<platform::PasteboardItem>& previous,
                 bool concealed);
    void runPendingRestore();
    void notifyWrite() const;
    // What became of the last paste's text: read by another program, not yet, or nothing can
    // be said any more (the clipboard changed, or it counts no reads).
    enum class PasteState { unread, read, unknown };
    PasteState lastPasteState() const;
    void awaitArrival(std::chrono::milliseconds waited, std::function<void()> arrived);

    Operations m_operations;
    support::Scheduler& m_scheduler;
    std::chrono::milliseconds m_concealedRestoreDelay;
    std::optional<PendingRestore> m_pending;
    // Which concealed paste is pending, so that a chord that goes out late starts only its own
    // removal; and whether the paster still exists when it does.
    quint64 m_pendingGeneration = 0;
    // What the last paste wrote, for whenPasteArrives.
    struct LastPaste {
        QPointer<platform::Pasteboard> pasteboard;
        qint64 changeCountAfterWrite = 0;
    };
    std::optional<LastPaste> m_lastPaste;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace vl::shortcuts
