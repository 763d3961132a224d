#include "share/share_services.h"

#include "foundation/ephemeral_http_session.h"
#include "platform/bundle_info.h"
#include "share/http_share_service.h"
#include "share/share_device_token.h"
#include "share/share_http_client.h"
#include "share/share_link_flow.h"
#include "share/share_server_address.h"
#include "share/share_service.h"
#include "share/share_store.h"
#include "share/share_upload.h"
#include "share/share_video.h"

#include <QDir>

namespace vl::share {

std::shared_ptr<ShareService> makeShareService(const QString& serverText, std::shared_ptr<platform::SecretStore> secrets)
{
    const auto address = shareServiceAddress(serverText);
    if (!address)
        return std::make_shared<InertShareService>();
    return std::make_shared<HTTPShareService>(
        *address, std::make_shared<NetworkShareHTTPClient>(foundation::EphemeralHTTPSession::make()),
        std::make_shared<ShareDeviceToken>(std::move(secrets)));
}

ShareServices::ShareServices(ShareServicesSetup setup, QObject* parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_serverText(m_setup.serverText.trimmed())
{
    m_service = makeShareService(effectiveServer(), m_setup.secrets);
    const QDir folder(m_setup.vellumetFolder + QStringLiteral("/screengrabs"));
    m_store = std::make_unique<ShareStore>(folder.filePath(QStringLiteral("shares.json")),
                                           folder.filePath(QStringLiteral("share-uploads")));
    ShareUpload::Seams seams;
    seams.scheduler = m_setup.scheduler;
    seams.clock = m_setup.clock;
    seams.exportVideo = m_setup.exportVideo ? m_setup.exportVideo : reencodingExport();
    m_upload = std::make_unique<ShareUpload>(*m_store, m_service, seams);
    if (m_setup.recordingsFolders)
        m_upload->recordingsFolders = m_setup.recordingsFolders;
    ShareLinkFlow::Seams flowSeams;
    flowSeams.copyText = m_setup.copyText;
    flowSeams.openURL = m_setup.openURL;
    flowSeams.prepareDocument = m_setup.prepareDocument;
    flowSeams.isDocumentComing = m_setup.isDocumentComing;
    flowSeams.askAboutFullStorage = m_setup.askAboutFullStorage;
    flowSeams.openSharedLinks = m_setup.openSharedLinks;
    flowSeams.screengrabsTabKey = m_setup.screengrabsTabKey;
    m_flow = std::make_unique<ShareLinkFlow>(*m_upload, m_setup.notices, m_setup.waiting, flowSeams);
}

ShareServices::~ShareServices() = default;

QString ShareServices::effectiveServer() const
{
    if (!m_serverText.isEmpty())
        return m_serverText;
    return deployedShareServer(platform::BundleInfo::main());
}

void ShareServices::setServer(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == m_serverText)
        return;
    m_serverText = trimmed;
    m_service = makeShareService(effectiveServer(), m_setup.secrets);
    m_upload->setService(m_service);
    Q_EMIT serviceChanged();
}

} // namespace vl::share
