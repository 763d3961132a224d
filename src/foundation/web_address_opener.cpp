#include "foundation/web_address_opener.h"

#include "core/mac_permission.h"
#include "core/system_settings_page.h"
#include "platform/desktop/url_opener.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>

namespace vl::foundation {

namespace {

const QString kCategory = QStringLiteral("open-url");

// Every system-settings link the program builds.
QList<QUrl> systemSettingsLinks()
{
    using core::SystemSettingsPage;
    QList<QUrl> links;
    for (core::MacPermission permission : support::allCases<core::MacPermission>())
        links << SystemSettingsPage::privacy(permission).url();
    links << SystemSettingsPage::filesAndFolders().url() << SystemSettingsPage::keyboardShortcuts().url()
          << SystemSettingsPage::languageAndRegion().url() << SystemSettingsPage::appleAccount().url();
    return links;
}

void completeLater(WebAddressOpener::Completion completion, bool opened)
{
    if (!completion)
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [completion = std::move(completion), opened] { completion(opened); },
        Qt::QueuedConnection);
}

} // namespace

WebAddressOpener::WebAddressOpener(std::shared_ptr<platform::UrlOpening> opener, QStringList ownFolders)
    : m_opener(std::move(opener))
    , m_failureLog(kCategory)
{
    for (const QString& folder : ownFolders)
        addOwnFolder(folder);
}

QStringList WebAddressOpener::ownFoldersOf(const ProductPaths& paths)
{
    return {paths.vellumetFolder, paths.caches, paths.oldDocumentsFolder, paths.translatedSpeechTemporary};
}

PlatformError WebAddressOpener::desktopOpenError()
{
    return {QStringLiteral("DesktopServices"), 1, std::nullopt};
}

void WebAddressOpener::addOwnFolder(const QString& folder)
{
    // Kept resolved, so that a link cannot make an outside folder look like one of ours.
    const QString canonical = ProductPaths::canonicalPath(folder);
    if (canonical != u"/" && !m_ownFolders.contains(canonical))
        m_ownFolders.append(canonical);
}

bool WebAddressOpener::isPermittedAddress(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme(); // QUrl keeps schemes in lower case
    if (scheme == u"http" || scheme == u"https")
        return !url.host().isEmpty();
    if (scheme == u"mailto")
        return true;
    if (scheme == u"x-apple.systempreferences") {
        static const QList<QUrl> links = systemSettingsLinks();
        return links.contains(url);
    }
    return false;
}

bool WebAddressOpener::openExternalURL(const QUrl& url, Completion completion)
{
    if (url.scheme().isEmpty()) {
        completeLater(std::move(completion), false);
        return false;
    }
    if (!isPermittedAddress(url))
        return refuse(url.scheme(), std::move(completion));
    return open(url, std::move(completion));
}

bool WebAddressOpener::openSystemSettings(const core::SystemSettingsPage& page, Completion completion)
{
    return open(page.url(), std::move(completion));
}

bool WebAddressOpener::openFolder(const QString& folder, Completion completion)
{
    const QString canonical = ProductPaths::canonicalPath(folder);
    if (!isInsideOwnFolder(canonical) || !QFileInfo(canonical).isDir())
        return refuse(QStringLiteral("file"), std::move(completion));
    return open(QUrl::fromLocalFile(canonical), std::move(completion));
}

bool WebAddressOpener::revealInFileManager(const QString& item, Completion completion)
{
    const QString canonical = ProductPaths::canonicalPath(item);
    const QFileInfo info(canonical);
    if (!isInsideOwnFolder(canonical) || !info.exists())
        return refuse(QStringLiteral("file"), std::move(completion));
    // The folder that holds the item: a folder is shown, never a file opened.
    return open(QUrl::fromLocalFile(info.absolutePath()), std::move(completion));
}

bool WebAddressOpener::isInsideOwnFolder(const QString& canonicalPath) const
{
    return std::any_of(m_ownFolders.begin(), m_ownFolders.end(), [&](const QString& own) {
        return canonicalPath == own || canonicalPath.startsWith(own + u'/');
    });
}

bool WebAddressOpener::open(const QUrl& url, Completion completion)
{
    const bool opened = m_opener->openUrl(url);
    if (!opened)
        m_failureLog.record(QStringLiteral("open"), desktopOpenError());
    completeLater(std::move(completion), opened);
    return true;
}

bool WebAddressOpener::refuse(const QString& scheme, Completion completion)
{
    // The scheme alone: the rest of an address can carry private text.
    m_failureLog.logger().error(QStringLiteral("open refused scheme=") + scheme);
    completeLater(std::move(completion), false);
    return false;
}

} // namespace vl::foundation
