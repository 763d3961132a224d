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
    return clipboard;
}

} // namespace vl::snippets
