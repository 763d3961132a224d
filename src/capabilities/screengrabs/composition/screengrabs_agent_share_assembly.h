#pragma once

// Agent documents and share links as the ScreenGrabs tab asks for them: adapters from the tab's two
// seams to the services below the capabilities (the agent-document preparation and runner, the
// share store, upload engine and Share Link flow). Main thread only.
#include "capabilities/screengrabs/tab/screengrab_agent_share_services.h"
#include "recording/review/recording_review_flow.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

#include <QString>

namespace vl::agentdocs {
class AgentDocumentJobs;
class AgentDocumentPreparation;
}
namespace vl::platform {
class SecretStore;
}
namespace vl::share {
class ShareServices;
enum class ShareFullAnswer;
}
namespace vl::speech {
class AgentSpeechModel;
}
namespace vl::app {
class NotchNoticePresenting;
class NotchWaiting;
}
namespace vl::support {
class Scheduler;
}

namespace vl::screengrabs {

// The tab's agent documents over the preparation (which outlives this adapter).
class ScreengrabPreparedAgentDocuments final : public ScreengrabAgentDocuments {
    Q_OBJECT
public:
    explicit ScreengrabPreparedAgentDocuments(agentdocs::AgentDocumentPreparation& preparation, QObject* parent = nullptr);

    AgentDocumentRow row(const QString& folder) const override;
    StartOutcome prepare(const QString& folder, bool downloadsModel, bool copiesPath) override;
    bool copyPath(const QString& folder) override;
    bool copyDocument(const QString& folder) override;
    std::optional<QString> readyDocumentFile(const QString& folder) const override;
    std::optional<AgentDocumentPage> cachedPage(const QString& folder) const override;
    QCoro::Task<std::optional<AgentDocumentPage>> loadPage(const QString& folder) override;
    void cancel(const QString& folder) override;
    void forgetAll() override;
    qint64 revision() const override;

private:
    agentdocs::AgentDocumentPreparation& m_preparation;
};

// The tab's share links over the share services (which outlive this adapter); `preparation` and
// `speechModel` answer whether a share would first need the speech model.
class ScreengrabServedShareLinks final : public ScreengrabShareLinks {
    Q_OBJECT
public:
    ScreengrabServedShareLinks(share::ShareServices& services, agentdocs::AgentDocumentPreparation& preparation,
                               const speech::AgentSpeechModel& speechModel, QObject* parent = nullptr);

    bool isAvailable() const override;
    ShareRow row(const QString& folder, double seconds) const override;
    bool needsSpeechModelToShare(const QString& folder) const override;
    void share(const QString& folder, bool downloadsModel) override;
    void retry(const ShareRecord& record) override;
    void stopSharing(const ShareRecord& record) override;
    void resumeWaitingShare() override;
    void copyLink(const QString& link, const QString& success, const QString& failure) override;
    void openLink(const ShareRecord& record) override;

private:
    share::ShareServices& m_services;
    agentdocs::AgentDocumentPreparation& m_preparation;
    const speech::AgentSpeechModel& m_speechModel;
};

// A document that becomes ready resumes its take's upload, which waited for it.
void connectAgentDocumentsToShares(agentdocs::AgentDocumentPreparation& preparation, share::ShareServices& services);
// What the share services' prepareDocument does: starts the take's document without copying its
// path; whether one will follow the share.
bool prepareAgentDocumentForShare(agentdocs::AgentDocumentPreparation& preparation, const QString& folder,
                                  bool downloadsModel);
// Whether a new share of the take announces its agent document: one ready or under way does, one
// that cannot be made now does not, and one still to prepare does unless it needs the speech model
// that is neither there nor coming.
bool isAgentDocumentComing(agentdocs::AgentDocumentPreparation& preparation, const speech::AgentSpeechModel& speechModel,
                           const QString& folder, bool downloadsModel);
// The storage-full question: the program comes to the front and asks whether to show the shared
// links.
share::ShareFullAnswer askAboutFullShareStorage();
// The key under which the notice of a finished agent document waits for the notch.
inline const QString agentDocumentNoticeKey = QStringLiteral("agent-document");

// The review flow's closures over the agent-document jobs and preparation and the share flow (none:
// no share link): an export in place stops and awaits the take's build ("exported"), a move to
// the Trash stops it ("movedToTrash") and a failed move takes that stop back, the folder's cached
// state is forgotten after an export, the launch sweep repairs agent folders, and a kept review's
// share link goes through the Share Link flow. The services must outlive the flow.
// A finished review's prepare or copy-path request goes to the preparation's Share Local, which
// carries it out and gives the notice shown in place of the outcome's own.
void fillReviewAgentHooks(recording::RecordingReviewFlowHooks& hooks, agentdocs::AgentDocumentJobs& jobs,
                          agentdocs::AgentDocumentPreparation& preparation, share::ShareServices* shares);

// What the review window asks about a take's agent document and share link, over the preparation
// and the share services (none: no share row, so no Share Link), both held weakly: once either is
// gone its answers are none or false.
recording::RecordingAgentDocument reviewAgentDocument(agentdocs::AgentDocumentPreparation& preparation,
                                                      share::ShareServices* shares);

// What a build awaits until the review flow's launch sweep is set: the agent folders in `folders`
// repaired once per process, the first time a build asks. A preparing page counts as left by an
// earlier process when it was written before `madeAt`, the time the services were made: the page
// of the build that asks, written a moment before, is this process's own and stays as it is.
std::function<QCoro::Task<void>()> repairOnceBeforeBuilding(std::function<QStringList()> folders, QDateTime madeAt);

// What the program's ScreenGrabs gets: the two seams of its tab over the one set of services of
// the process. The services are made now; the media engine, the text recogniser and the speech
// recogniser are opened by the first build, the keyring and the network by the first share.
struct ScreengrabsAgentShare {
    std::shared_ptr<ScreengrabAgentDocuments> agentDocuments;
    std::shared_ptr<ScreengrabShareLinks> shareLinks;
    // Stops any build: ScreenGrabs' recording was switched off.
    std::function<void()> stopAgentDocuments;
    // Stops any build: a take is starting.
    std::function<void()> stopAgentDocumentsForTake;
    // Uploads cut by the last quit go on: ScreenGrabs' recording is on.
    std::function<void()> resumeShares;
    // ScreenGrabs' recording went off: no upload waits and the running one is cancelled.
    std::function<void()> stopShares;
    // The Sharing groups of the settings page, refreshed when shown and when the program becomes
    // active; a change of the Server row applies at once and is stored.
    std::function<QWidget*()> sharingContent;
    // For the in-place export: drops the take's outdated agent document under the folder lock.
    std::function<void(const QString& takeFolder)> discardAgentDocument;
    // Whether a take is under way (started, running or finishing): no build starts then,
    // and no document of the take being made is offered. Set once the recording exists.
    std::function<void(std::function<bool()>)> followRecording;
    // Fills the review flow's agent-document and share closures over these services.
    std::function<void(recording::RecordingReviewFlowHooks&)> reviewHooks;
    // The review window's questions over these services.
    std::function<recording::RecordingAgentDocument()> reviewAgentDocument;
    // What every build awaits first: the review flow's launch sweep (export recovery, then the
    // repair of agent folders). Until it is set, builds repair the agent folders once themselves.
    std::function<void(std::function<QCoro::Task<void>()>)> setBeforeBuilding;
    // Whether ScreenGrabs is on in the current capability context: while it is off no build
    // starts. Until this is set, builds are refused as when it is off.
    std::function<void(std::function<bool()>)> followScreenGrabs;
    // Whether a take is under review (open in the review window, or its review not yet ended): its
    // document is neither built nor offered as ready then.
    std::function<void(std::function<bool(const QString& takeFolder)>)> followReviews;
    // Keeps the services alive as long as the seams.
    std::shared_ptr<void> keepAlive;
};

struct ScreengrabsAgentShareSetup {
    // "<product folder>" (shares.json and share-uploads go in its "screengrabs" folder).
    QString vellumetFolder;
    support::Scheduler* scheduler = nullptr;
    app::NotchNoticePresenting* notices = nullptr;
    // Where notices wait while another part holds the notch; none: they show at once or not at all.
    app::NotchWaiting* waiting = nullptr;
    // The keyring of this computer's share token; none: the desktop's.
    std::shared_ptr<platform::SecretStore> secrets;
    // The storage-full question; none: askAboutFullShareStorage.
    std::function<share::ShareFullAnswer()> askAboutFullStorage;
    // Opens Settings at ScreenGrabs' page, where the shared links are listed.
    std::function<void()> openSettings;
    std::function<bool(const QString&)> copyText;
    std::function<bool(const QUrl&)> openURL;
    // The folders holding take folders.
    std::function<QStringList()> recordingsFolders;
    // The Server row's text; empty: the deployment's.
    QString serverText;
    // A take is under way (no build starts, and a running one is stopped by the recording).
    std::function<bool()> isRecording;
    // Stores the Server row's text.
    std::function<void(const QString&)> storeServerText;
    // The key of ScreenGrabs' tab in Quick Search, which warnings name; none: no key.
    std::function<QString()> tabKey;
};

ScreengrabsAgentShare assembleScreengrabsAgentShare(ScreengrabsAgentShareSetup setup);

struct ScreengrabsAssembly;
// The services as the program makes them from what ScreenGrabs is given: the product folder, the
// pasteboard, the desktop's default applications, the recordings library's folders and the stored
// Server row ("screengrabs.shareServer" in the plugin preferences' user defaults).
ScreengrabsAgentShare assembleScreengrabsAgentShare(const ScreengrabsAssembly& assembly);
inline const QString shareServerKey = QStringLiteral("screengrabs.shareServer");

} // namespace vl::screengrabs
