#pragma once

// Pasting a chosen result into the application that was in front before the panel came up: the
// panel closes, a short delay passes, the same application must still be in front and no newer
// paste or opening of the panel may have happened, and then the paste chord is posted. When
// pasting is impossible the content stays on the clipboard and a notice says why; when
// Accessibility is what is missing, its set-up is offered. Also the copy side: writing texts and
// files without letting clipboard history record them, and confirming a copy. Main thread only.
#include "framework/notices/notch_notice_presenting.h"
#include "core/capability.h"
#include "platform/pasteboard/pasteboard.h"
#include "shortcuts/clipboard_restorer.h"
#include "quicksearch/items/paste_seams.h"
#include "quicksearch/items/quick_search_text.h"
#include "support/scheduler.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vl::quicksearch {

namespace paste_notice {
inline const QString copied = QStringLiteral("Copied to Clipboard");
inline const QString noApp = QStringLiteral("Copied · No app to paste into");
inline const QString needsAccessibility = QStringLiteral("Copied · Paste needs Accessibility");
inline const QString couldNotPaste = QStringLiteral("Copied · Couldn’t paste");
inline const QString couldNotCopy = QStringLiteral("Couldn’t copy");
} // namespace paste_notice

class QuickSearchPaste : public QObject {
    Q_OBJECT
public:
    using Report = std::function<void(const QString&)>;
    using PerformPaste = std::function<void()>; // throws when the paste fails

    QuickSearchPaste(platform::Pasteboard& pasteboard, QuickSearchClipboardHistory* clipboard,
                     QuickSearchTextPasting& paster, app::NotchNoticePresenting* notices,
                     support::Scheduler& scheduler, QObject* parent = nullptr);
    ~QuickSearchPaste() override;

    // Whether a synthetic paste may be posted (Accessibility); answers false until replaced.
    std::function<bool()> canPaste = [] { return false; };
    // Offers the Accessibility set-up for pasting on behalf of a capability.
    std::function<void(core::Capability)> offerSetup = [](core::Capability) {};
    // The application now in front; none until the platform provides it.
    std::function<std::optional<PasteTarget>()> frontmostApp = [] { return std::optional<PasteTarget>(); };
    std::chrono::milliseconds delay{120};
    // The window manager hands the keyboard back to the application under the panel on its own
    // time; a busy desktop can take longer than the delay. While nothing or only this program is
    // in front, the paste looks again every poll interval until this much more time has passed.
    std::chrono::milliseconds frontWait{1000};
    std::chrono::milliseconds frontPoll{40};
    // The application in front when the panel opened, and the identity of the paste waiting out
    // its delay; the controller resets both every time it opens the panel.
    std::optional<PasteTarget> target;
    std::optional<QUuid> pending;
    QuickSearchPasteOwner* owner = nullptr;

    // The paste flow.
    void pasteResult(core::Capability plugin, const std::function<void()>& afterClosing, const Report& reportFailure,
                     const PerformPaste& performPaste);
    void pasteClipboardEntry(const clipboard::ClipboardEntry& entry, core::Capability plugin);
    void pasteFiles(const QList<QUrl>& files, core::Capability plugin);
    void pasteText(const QuickSearchText& text, core::Capability plugin);
    // Content actions without a flow of their own.
    void pasteString(const QString& text, bool restoresClipboard, core::Capability plugin);
    void pasteWriting(const std::function<bool()>& writer, core::Capability plugin);
    void copyString(const QString& text);
    void copyClipboardEntry(const clipboard::ClipboardEntry& entry);
    void copyWriting(const std::function<bool()>& writer);
    void copyFiles(const QList<QUrl>& files);

    // Writes the text; on success hides it from history when asked, confirms and answers true.
    bool copyText(const QString& text, bool ignoreInHistory, bool concealed);
    bool writeFiles(const QList<QUrl>& files);
    void confirmCopy();
    void warn(const QString& text);
    void copyForFailure(const QString& text, bool concealed, const std::optional<QString>& message);
    // Pastes through the paster; with restore, the clipboard from before the first of a run of
    // quick pastes comes back 0.5 s after the last.
    void pasteWithRestore(bool restoresClipboard, const QString& text, bool concealed);

    // Made on first use; shared with the keyword expansion of snippets.
    shortcuts::ClipboardRestorer& restorer();

private:
    bool writeText(const QString& text, bool concealed);
    void ignoreCurrentChange();
    void closePanel();
    void finishDelayedPaste(const QUuid& identifier, const PasteTarget& target, const Report& reportFailure,
                            const PerformPaste& performPaste, std::chrono::milliseconds waited);

    platform::Pasteboard& m_pasteboard;
    QuickSearchClipboardHistory* m_clipboard;
    QuickSearchTextPasting& m_paster;
    app::NotchNoticePresenting* m_notices;
    support::Scheduler& m_scheduler;
    std::unique_ptr<shortcuts::ClipboardRestorer> m_restorer;
};

} // namespace vl::quicksearch
