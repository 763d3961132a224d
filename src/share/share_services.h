#pragma once

// Everything of Share Link that the ScreenGrabs factory builds once for the process: the share
// service for the chosen server, the records in shares.json, the upload engine and the Share Link
// flow. The server text comes from Settings › ScreenGrabs › Sharing › Server, else from the
// deployment's VLShareServiceURL; a change applies at once. Nothing reaches the keyring or the
// network before the first share request.
#include "share/share_upload.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace vl::app {
class NotchNoticePresenting;
class NotchWaiting;
} // namespace vl::app

namespace vl::platform {
class SecretStore;
}

namespace vl::support {
class Clock;
class Scheduler;
} // namespace vl::support

namespace vl::share {

class ShareLinkFlow;
class ShareService;
enum class ShareFullAnswer;
class ShareStore;

// The service for a server text: HTTP over the ephemeral session with this computer's token from
// the keyring, or inert when the text is not a usable address.
std::shared_ptr<ShareService> makeShareService(const QString& serverText, std::shared_ptr<platform::SecretStore> secrets);

struct ShareServicesSetup {
    // "<product folder>": shares.json and share-uploads go in its "screengrabs" folder.
    QString vellumetFolder;
    std::shared_ptr<platform::SecretStore> secrets;
    support::Scheduler* scheduler = nullptr;
    const support::Clock* clock = nullptr;
    app::NotchNoticePresenting* notices = nullptr;
    app::NotchWaiting* waiting = nullptr;
    std::function<bool(const QString&)> copyText;
    std::function<bool(const QUrl&)> openURL;
    // The folders holding take folders (the recordings library's folder).
    std::function<QStringList()> recordingsFolders;
    // Starts the take's agent document beside a share (the flow's prepareDocument); none: no
    // document follows a share.
    std::function<bool(const QString& recordingFolder, bool downloadsModel)> prepareDocument;
    // Whether a new share announces the take's document; none: whenever prepareDocument is set.
    std::function<bool(const QString& recordingFolder, bool downloadsModel)> isDocumentComing;
    // The storage-full question, and showing the list of shared links; none: the flow only says
    // that the storage is full.
    std::function<ShareFullAnswer()> askAboutFullStorage;
    std::function<void()> openSharedLinks;
    // The key of ScreenGrabs' tab, which a failed share's notice names; none: no key.
    std::function<QString()> screengrabsTabKey;
    // The Server row's text; empty: the deployment's.
    QString serverText;
    // How a share's video is made; none: re-encoded through the media module.
    ShareUpload::ExportVideo exportVideo;
};

class ShareServices final : public QObject {
    Q_OBJECT
public:
    explicit ShareServices(ShareServicesSetup setup, QObject* parent = nullptr);
    ~ShareServices() override;

    ShareStore& store() const { return *m_store; }
    ShareUpload& upload() const { return *m_upload; }
    ShareLinkFlow& flow() const { return *m_flow; }
    const std::shared_ptr<ShareService>& service() const { return m_service; }

    // The Server row: empty falls back to the deployment's address. Applies at once.
    void setServer(const QString& text);
    QString server() const { return m_serverText; }
    // The text in use (the row's, else the deployment's).
    QString effectiveServer() const;

Q_SIGNALS:
    void serviceChanged();

private:
    ShareServicesSetup m_setup;
    QString m_serverText;
    std::shared_ptr<ShareService> m_service;
    std::unique_ptr<ShareStore> m_store;
    std::unique_ptr<ShareUpload> m_upload;
    std::unique_ptr<ShareLinkFlow> m_flow;
};

} // namespace vl::share
