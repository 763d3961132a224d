#include "quicksearch/paste/quick_search_paste.h"

#include "platform/ui/system_color.h"

#include <QPointer>

namespace vl::quicksearch {

namespace {

QColor orange()
{
    return platform::systemColor(platform::SystemColor::orange, true);
}

} // namespace

QuickSearchPaste::QuickSearchPaste(platform::Pasteboard& pasteboard, QuickSearchClipboardHistory* clipboard,
                                   QuickSearchTextPasting& paster, app::NotchNoticePresenting* notices,
                                   support::Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_pasteboard(pasteboard)
    , m_clipboard(clipboard)
    , m_paster(paster)
    , m_notices(notices)
    , m_scheduler(scheduler)
{
}

QuickSearchPaste::~QuickSearchPaste() = default;

void QuickSearchPaste::closePanel()
{
    if (owner)
        owner->closePanel();
}

void QuickSearchPaste::ignoreCurrentChange()
{
    if (m_clipboard)
        m_clipboard->ignoreCurrentChange();
}

void QuickSearchPaste::pasteResult(core::Capability plugin, const std::function<void()>& afterClosing,
                                   const Report& reportFailure, const PerformPaste& performPaste)
{
    const bool allowed = canPaste && canPaste();
    if (target && !target->isVellumet && allowed) {
        closePanel();
        if (afterClosing)
            afterClosing();
        const QUuid identifier = QUuid::createUuid();
        pending = identifier;
        QPointer<QuickSearchPaste> self(this);
        const PasteTarget pasteTarget = *target;
        m_scheduler.schedule(delay, [self, identifier, pasteTarget, reportFailure, performPaste] {
            if (self)
                self->finishDelayedPaste(identifier, pasteTarget, reportFailure, performPaste, std::chrono::milliseconds(0));
        });
        return;
    }
    closePanel();
    const bool onlyAccessibilityMissing = target && !target->isVellumet;
    reportFailure(onlyAccessibilityMissing ? paste_notice::needsAccessibility : paste_notice::noApp);
    if (afterClosing)
        afterClosing();
    if (onlyAccessibilityMissing && offerSetup)
        offerSetup(plugin);
}

void QuickSearchPaste::finishDelayedPaste(const QUuid& identifier, const PasteTarget& pasteTarget,
                                          const Report& reportFailure, const PerformPaste& performPaste,
                                          std::chrono::milliseconds waited)
{
    // A newer paste or an opening of the panel replaces or clears the identity, also while the
    // paste waits for the keyboard to come back.
    const bool mayProceed = pending == identifier;
    std::optional<PasteTarget> front;
    if (frontmostApp)
        front = frontmostApp();
    const bool panelVisible = owner && owner->isPanelVisible();
    bool failed = panelVisible || !mayProceed;
    if (!failed && (!front || front->isVellumet) && !pasteTarget.isVellumet && waited < frontWait) {
        QPointer<QuickSearchPaste> self(this);
        const auto next = waited + frontPoll;
        m_scheduler.schedule(frontPoll, [self, identifier, pasteTarget, reportFailure, performPaste, next] {
            if (self)
                self->finishDelayedPaste(identifier, pasteTarget, reportFailure, performPaste, next);
        });
        return;
    }
    if (mayProceed)
        pending.reset();
    if (!failed)
        failed = !front || front->processIdentifier != pasteTarget.processIdentifier || front->isVellumet
                 || pasteTarget.isVellumet;
    if (!failed) {
        try {
            performPaste();
        } catch (const std::exception&) {
            failed = true;
        }
    }
    if (failed)
        reportFailure(paste_notice::couldNotPaste);
}

void QuickSearchPaste::pasteClipboardEntry(const clipboard::ClipboardEntry& entry, core::Capability plugin)
{
    if (!m_clipboard || !m_clipboard->writeEntryToPasteboard(entry, true))
        return;
    pasteResult(plugin, {}, [this](const QString& text) { warn(text); }, [this] { m_paster.pressPaste(); });
}

void QuickSearchPaste::pasteFiles(const QList<QUrl>& files, core::Capability plugin)
{
    if (!writeFiles(files)) {
        warn(paste_notice::couldNotCopy);
        return;
    }
    pasteResult(plugin, {}, [this](const QString& text) { warn(text); }, [this] { m_paster.pressPaste(); });
}

void QuickSearchPaste::pasteText(const QuickSearchText& text, core::Capability plugin)
{
    QPointer<QuickSearchPaste> self(this);
    pasteResult(
        plugin, text.used,
        [self, text](const QString& message) {
            if (self)
                self->copyForFailure(text.text, text.concealed, message);
        },
        [self, text] {
            if (self)
                self->pasteWithRestore(text.restoresClipboard, text.text, text.concealed);
        });
}

void QuickSearchPaste::pasteString(const QString& text, bool restoresClipboard, core::Capability plugin)
{
    QuickSearchText value;
    value.text = text;
    value.restoresClipboard = restoresClipboard;
    pasteText(value, plugin);
}

void QuickSearchPaste::pasteWriting(const std::function<bool()>& writer, core::Capability plugin)
{
    if (!writer || !writer())
        return;
    pasteResult(plugin, {}, [this](const QString& text) { warn(text); }, [this] { m_paster.pressPaste(); });
}

void QuickSearchPaste::copyString(const QString& text)
{
    if (!m_pasteboard.write(platform::PasteboardItem::text(text)))
        return;
    ignoreCurrentChange();
    confirmCopy();
}

void QuickSearchPaste::copyClipboardEntry(const clipboard::ClipboardEntry& entry)
{
    if (m_clipboard && m_clipboard->writeEntryToPasteboard(entry, true))
        confirmCopy();
}

void QuickSearchPaste::copyWriting(const std::function<bool()>& writer)
{
    if (writer && writer())
        confirmCopy();
}

void QuickSearchPaste::copyFiles(const QList<QUrl>& files)
{
    if (writeFiles(files))
        confirmCopy();
    else
        warn(paste_notice::couldNotCopy);
}

bool QuickSearchPaste::writeText(const QString& text, bool concealed)
{
    const platform::PasteboardItem item =
        concealed ? platform::PasteboardItem::concealedText(text) : platform::PasteboardItem::text(text);
    if (m_pasteboard.write(item))
        return true;
    // A half-done write may have left the bare text of a secret behind.
    if (concealed)
        m_pasteboard.clear();
    return false;
}

bool QuickSearchPaste::copyText(const QString& text, bool ignoreInHistory, bool concealed)
{
    if (!writeText(text, concealed))
        return false;
    if (ignoreInHistory)
        ignoreCurrentChange();
    confirmCopy();
    return true;
}

bool QuickSearchPaste::writeFiles(const QList<QUrl>& files)
{
    if (files.isEmpty())
        return false;
    QByteArray list;
    QStringList names;
    for (const QUrl& url : files) {
        list += url.toEncoded() + "\r\n";
        names << url.toLocalFile();
    }
    platform::PasteboardItem item;
    item.setData(platform::pasteboardType::uriList, list);
    item.setData(platform::pasteboardType::plainText, names.join(u'\n').toUtf8());
    if (!m_pasteboard.write(item))
        return false;
    ignoreCurrentChange();
    return true;
}

void QuickSearchPaste::confirmCopy()
{
    closePanel();
    if (m_notices)
        m_notices->notify(paste_notice::copied, QStringLiteral("checkmark.circle.fill"),
                          app::NotchNoticePresenting::noticeGreen());
}

void QuickSearchPaste::warn(const QString& text)
{
    if (m_notices)
        m_notices->notify(text, QStringLiteral("exclamationmark.triangle.fill"), orange());
}

void QuickSearchPaste::copyForFailure(const QString& text, bool concealed, const std::optional<QString>& message)
{
    if (!writeText(text, concealed))
        return;
    ignoreCurrentChange();
    if (message)
        warn(*message);
}

shortcuts::ClipboardRestorer& QuickSearchPaste::restorer()
{
    if (!m_restorer) {
        QPointer<QuickSearchPaste> self(this);
        m_restorer = std::make_unique<shortcuts::ClipboardRestorer>(m_pasteboard, m_scheduler, std::chrono::milliseconds(500),
                                                         [self] {
                                                             if (self)
                                                                 self->ignoreCurrentChange();
                                                         });
    }
    return *m_restorer;
}

void QuickSearchPaste::pasteWithRestore(bool restoresClipboard, const QString& text, bool concealed)
{
    std::optional<shortcuts::PasteboardSnapshot> snapshot;
    if (restoresClipboard) {
        shortcuts::ClipboardRestorer& keeper = restorer();
        if (keeper.pendingChangeCount() && *keeper.pendingChangeCount() == m_pasteboard.changeCount()
            && keeper.pendingSnapshot())
            snapshot = keeper.pendingSnapshot();
        else
            snapshot = shortcuts::PasteboardSnapshot::capture(m_pasteboard);
    }
    m_paster.paste(text, concealed);
    if (snapshot)
        restorer().scheduleRestore(*snapshot);
}

} // namespace vl::quicksearch
