// The agent-document and share-link actions of the ScreenGrabs tab: Share Local (copy the agent
// document's path, preparing the document first), the document's Copy and Open, and Share Link
// with its link commands, retry and stop; and the answers to the tab's two questions.
#include "capabilities/screengrabs/tab/screengrabs_tab_content.h"

#include "framework/notices/notch_notice_presenting.h"
#include "platform/ui/system_color.h"

#include <QDir>
#include <QPointer>

namespace vl::screengrabs {

namespace {

QString standardized(const QString& folder)
{
    return QDir::cleanPath(folder);
}

const IndexedRecording* recordingOf(const Screengrab& item)
{
    return item.recording();
}

} // namespace

void ScreengrabsTabContent::notify(const QString& text, bool succeeded) const
{
    if (!m_environment.notices)
        return;
    if (succeeded)
        m_environment.notices->notify(text, QStringLiteral("checkmark.circle.fill"),
                                      app::NotchNoticePresenting::noticeGreen());
    else
        m_environment.notices->notify(text, QStringLiteral("exclamationmark.triangle.fill"),
                                      platform::systemColor(platform::SystemColor::orange, true));
}

void ScreengrabsTabContent::dismiss(const app::QuickSearchContentActions& actions)
{
    if (actions.dismiss)
        actions.dismiss();
}

bool ScreengrabsTabContent::offersAgentDocuments() const
{
    return m_environment.agentDocuments && m_environment.recordings;
}

bool ScreengrabsTabContent::canShare() const
{
    return m_environment.shareLinks && m_environment.shareLinks->isAvailable() && m_environment.recordings;
}

std::optional<AgentDocumentRow> ScreengrabsTabContent::agentRow(const Screengrab& item) const
{
    const IndexedRecording* recording = recordingOf(item);
    if (!offersAgentDocuments() || !recording || recording->isMissing)
        return std::nullopt;
    return m_environment.agentDocuments->row(standardized(recording->folder));
}

std::optional<ShareRow> ScreengrabsTabContent::shareRow(const Screengrab& item) const
{
    const IndexedRecording* recording = recordingOf(item);
    if (!canShare() || !recording || recording->isMissing)
        return std::nullopt;
    return m_environment.shareLinks->row(standardized(recording->folder), recording->duration);
}

const std::vector<ScreengrabDetail::ActionButton>& ScreengrabsTabContent::agentDocumentButtons()
{
    static const std::vector<ScreengrabDetail::ActionButton> buttons = {
        {ScreengrabAction::copyDocument, QStringLiteral("Copy Document"), QStringLiteral("doc.on.doc"), {}, false, true,
         QStringLiteral("Copy the whole document as text"), {}},
        {ScreengrabAction::openDocument, QStringLiteral("Open"), QStringLiteral("arrow.up.forward.app"), {}, false, true,
         QStringLiteral("Open recording.md in its default app"), {}},
    };
    return buttons;
}

void ScreengrabsTabContent::runAgentAction(const Screengrab& item, const app::QuickSearchContentActions& actions)
{
    using K = AgentDocumentRow::Kind;
    const IndexedRecording* recording = recordingOf(item);
    if (!m_environment.agentDocuments || !recording)
        return;
    const auto row = agentRow(item);
    if (!row)
        return;
    const QString folder = standardized(recording->folder);
    switch (row->kind) {
    case K::downloading:
    case K::preparing:
    case K::ready:
        copyAgentPath(folder, actions);
        break;
    case K::unavailable:
        break;
    case K::failed:
    case K::prepare:
        showAgentStartNotice(m_environment.agentDocuments->prepare(folder, false, true), folder, actions);
        break;
    }
}

void ScreengrabsTabContent::copyAgentPath(const QString& folder, const app::QuickSearchContentActions& actions)
{
    if (!m_environment.agentDocuments || !m_environment.agentDocuments->copyPath(folder)) {
        warn(&actions, QStringLiteral("Couldn’t copy the path."));
        return;
    }
    dismiss(actions);
    notify(QStringLiteral("Path copied"), true);
}

void ScreengrabsTabContent::showAgentStartNotice(ScreengrabAgentDocuments::StartOutcome outcome, const QString& folder,
                                                 const app::QuickSearchContentActions& actions)
{
    using O = ScreengrabAgentDocuments::StartOutcome;
    switch (outcome) {
    case O::startedAndCopied:
        dismiss(actions);
        notify(QStringLiteral("Path copied. Preparing it for your agent…"), true);
        break;
    case O::startedWithoutCopy:
        dismiss(actions);
        notify(QStringLiteral("Preparing it for your agent. Couldn’t copy the path."), false);
        break;
    case O::needsSpeechModel:
        // The panel stays open under the question.
        m_agentQuestion->ask(folder, false);
        break;
    case O::notStarted:
        warn(&actions, QStringLiteral("Couldn’t start preparing it for your agent."));
        break;
    }
}

std::optional<AgentDocumentPage> ScreengrabsTabContent::agentDocumentPage(const Screengrab& item) const
{
    const IndexedRecording* recording = recordingOf(item);
    if (!m_environment.agentDocuments || !recording)
        return std::nullopt;
    const QString folder = standardized(recording->folder);
    if (m_environment.agentDocuments->row(folder).kind != AgentDocumentRow::Kind::ready)
        return std::nullopt;
    return m_environment.agentDocuments->cachedPage(folder);
}

QCoro::Task<std::optional<AgentDocumentPage>> ScreengrabsTabContent::loadAgentDocumentPage(const Screengrab& item)
{
    const IndexedRecording* recording = recordingOf(item);
    if (!m_environment.agentDocuments || !recording)
        co_return std::nullopt;
    const QString folder = standardized(recording->folder);
    QPointer<ScreengrabAgentDocuments> documents(m_environment.agentDocuments);
    // Awaited apart from any temporary: g++ 12 destroys temporaries of a co_await twice.
    QCoro::Task<std::optional<AgentDocumentPage>> loading = documents->loadPage(folder);
    std::optional<AgentDocumentPage> page = co_await std::move(loading);
    co_return page;
}

void ScreengrabsTabContent::copyAgentDocument(const Screengrab& item, const app::QuickSearchContentActions& actions)
{
    const IndexedRecording* recording = recordingOf(item);
    if (m_environment.agentDocuments && recording &&
        m_environment.agentDocuments->copyDocument(standardized(recording->folder))) {
        dismiss(actions);
        notify(QStringLiteral("Document copied"), true);
        return;
    }
    warn(&actions, QStringLiteral("Couldn’t copy the document."));
}

void ScreengrabsTabContent::openAgentDocument(const Screengrab& item, const app::QuickSearchContentActions& actions)
{
    const QString failed = QStringLiteral("Couldn’t open the document.");
    const IndexedRecording* recording = recordingOf(item);
    if (!m_environment.agentDocuments || !recording) {
        warn(&actions, failed);
        return;
    }
    // Read from disk now: a cached ready state may name a document deleted since.
    const auto file = m_environment.agentDocuments->readyDocumentFile(standardized(recording->folder));
    if (!file) {
        warn(&actions, failed);
        return;
    }
    dismiss(actions);
    if (!m_environment.openDocument || !m_environment.openDocument(*file))
        warn(&actions, failed);
}

void ScreengrabsTabContent::cancelAgent(const Screengrab& item)
{
    if (const IndexedRecording* recording = recordingOf(item); recording && m_environment.agentDocuments)
        m_environment.agentDocuments->cancel(standardized(recording->folder));
}

void ScreengrabsTabContent::runShareAction(ScreengrabAction action, const Screengrab& item,
                                           const app::QuickSearchContentActions& actions)
{
    using A = ScreengrabAction;
    ScreengrabShareLinks* links = m_environment.shareLinks;
    const IndexedRecording* recording = recordingOf(item);
    if (!links || !recording)
        return;
    const auto row = shareRow(item);
    if (!row)
        return;
    const QString folder = standardized(recording->folder);
    switch (action) {
    case A::shareLink:
        if (!shareButton(*row).isEnabled)
            return;
        if (links->needsSpeechModelToShare(folder)) {
            m_agentQuestion->ask(folder, true);
            return;
        }
        dismiss(actions);
        links->share(folder, false);
        return;
    case A::copyLink:
    case A::copyAgentLink:
    case A::openLink: {
        if (!row->record)
            return;
        const ShareRecord record = *row->record;
        dismiss(actions);
        if (action == A::copyLink)
            links->copyLink(record.url, QStringLiteral("Link copied"), QStringLiteral("Couldn’t copy the link."));
        else if (action == A::copyAgentLink)
            links->copyLink(record.markdownURL, QStringLiteral("Agent link copied"),
                            QStringLiteral("Couldn’t copy the link."));
        else
            links->openLink(record);
        return;
    }
    case A::retryShare:
        if (row->record)
            links->retry(*row->record);
        return;
    case A::stopSharing:
        m_shareQuestion->setRecord(row->record);
        return;
    default:
        return;
    }
}

void ScreengrabsTabContent::answerAgentQuestion(const QString& folder, ScreengrabsAgentQuestion::Answer answer)
{
    if (answer.kind == ScreengrabsAgentQuestion::Answer::Kind::prepare) {
        if (!m_environment.agentDocuments || !m_palette)
            return;
        const app::QuickSearchContentActions actions = *m_palette;
        showAgentStartNotice(m_environment.agentDocuments->prepare(folder, true, true), folder, actions);
        return;
    }
    if (!m_environment.shareLinks)
        return;
    if (m_palette)
        dismiss(*m_palette);
    m_environment.shareLinks->share(folder, answer.downloadsModel);
}

void ScreengrabsTabContent::stopSharing(const ShareRecord& record)
{
    if (m_environment.shareLinks)
        m_environment.shareLinks->stopSharing(record);
}

} // namespace vl::screengrabs
