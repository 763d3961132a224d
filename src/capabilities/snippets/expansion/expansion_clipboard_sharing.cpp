#include "capabilities/snippets/expansion/expansion_clipboard_sharing.h"

#include <memory>
#include <optional>

namespace vl::snippets {

ExpansionClipboard shareClipboardRestorer(std::function<shortcuts::ClipboardRestorer*()> restorer)
{
    // What one expansion keeps between borrowing the clipboard and handing it back.
    const auto kept = std::make_shared<std::optional<shortcuts::PasteboardSnapshot>>();
    ExpansionClipboard clipboard;
    clipboard.changeCount = [restorer]() -> qint64 {
        const auto keeper = restorer();
        return keeper ? keeper->pasteboard().changeCount() : 0;
    };
    clipboard.keepForRestore = [kept, restorer] {
        kept->reset();
        const auto keeper = restorer();
        if (!keeper)
            return;
        // The clipboard still holds an earlier borrowed paste: what that one kept is the user's.
        const auto& pending = keeper->pendingSnapshot();
        if (pending && keeper->pendingChangeCount() == keeper->pasteboard().changeCount())
            *kept = *pending;
        else
            *kept = shortcuts::PasteboardSnapshot::capture(keeper->pasteboard());
    };
    clipboard.scheduleRestore = [kept, restorer] {
        const auto keeper = restorer();
        if (*kept && keeper)
            keeper->scheduleRestore(**kept);
    };
    clipboard.prepare = [restorer, prepared = std::make_shared<qint64>(-1)] {
        const auto keeper = restorer();
        if (!keeper)
            return;
        platform::Pasteboard& pasteboard = keeper->pasteboard();
        if (pasteboard.changeCount() == *prepared)
            return;
        *prepared = pasteboard.changeCount();
        // Within the snapshot's bound: the pasteboard keeps what it read for a capture soon after.
        const qint64 bound = shortcuts::PasteboardSnapshot::maxBytesPerType;
        pasteboard.read(platform::PasteboardReadLimits{bound, bound}, [](platform::PasteboardRead) {});
    };
    return clipboard;
}

} // namespace vl::snippets
