#include "capabilities/screengrabs/watcher/screenshot_service.h"

#include "foundation/product_paths.h"
#include "platform/files/folder_events.h"

#include <QDir>
#include <QFileInfo>

namespace vl::screengrabs {

ScreenshotService::ScreenshotService(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    if (!m_environment.reader)
        m_environment.reader = std::make_shared<FileSystemScreenshotDirectoryReader>();
}

ScreenshotService::~ScreenshotService()
{
    stop();
}

void ScreenshotService::setStatus(const ScreenshotStatus& status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

QStringList ScreenshotService::watchedFolders() const
{
    if (!m_folder)
        return {};
    QStringList folders{*m_folder};
    const QString screenshots = *m_folder + QStringLiteral("/Screenshots");
    if (QFileInfo(screenshots).isDir())
        folders << screenshots;
    return folders;
}

void ScreenshotService::start()
{
    const QString target = m_environment.location();
    if (m_folder == target && m_status.kind == ScreenshotStatus::Kind::watching)
        return;
    stop();
    m_folder = target;
    m_named.clear();
    m_handled.clear();
    m_lastSeenSize.clear();
    checkAndWatch(target);
    scheduleLocationCheck();
}

void ScreenshotService::checkAndWatch(const QString& folder)
{
    // The desktop's own screenshot folder is made when it is missing: watching waits for no
    // first screenshot, and the status names the folder screenshots go to.
    const QString own = m_environment.screenshotsFolder ? m_environment.screenshotsFolder() : QString();
    if (!own.isEmpty() && QFileInfo(own).path() == folder && !QFileInfo::exists(own))
        QDir().mkpath(own);
    const auto error = m_environment.reader->check(folder);
    if (error) {
        setStatus({*error == ScreenshotFolderReadError::accessDenied ? ScreenshotStatus::Kind::folderAccessDenied
                                                                      : ScreenshotStatus::Kind::folderUnavailable,
                   folder});
        return;
    }
    const QStringList watched = watchedFolders();
    setStatus(ScreenshotStatus::watching(watched.contains(own) ? own : folder));
    if (!m_environment.events)
        return;
    if (!m_eventsConnection)
        m_eventsConnection = connect(m_environment.events, &platform::FolderEvents::named, this, &ScreenshotService::onNamed);
    m_environment.events->watch(watchedFolders());
}

void ScreenshotService::stop()
{
    m_pendingScan.cancel();
    m_locationTimer.cancel();
    if (m_eventsConnection) {
        disconnect(m_eventsConnection);
        m_eventsConnection = {};
        if (m_environment.events)
            m_environment.events->watch({});
    }
    m_folder.reset();
}

void ScreenshotService::onNamed(const QString& folder, const QString& name)
{
    if (!m_folder || !FileSystemScreenshotDirectoryReader::hasImageExtension(name))
        return;
    m_named.insert(folder + u'/' + name);
    scheduleScan(debounce);
}

void ScreenshotService::scheduleScan(std::chrono::milliseconds delay)
{
    m_pendingScan.cancel();
    QPointer<ScreenshotService> self(this);
    m_pendingScan = m_environment.scheduler->schedule(delay, [self] {
        if (self)
            self->scan();
    });
}

void ScreenshotService::scheduleLocationCheck()
{
    QPointer<ScreenshotService> self(this);
    m_locationTimer = m_environment.scheduler->schedule(locationInterval, [self] {
        if (!self)
            return;
        self->recheckLocation();
        if (self->m_folder)
            self->scheduleLocationCheck();
    });
}

void ScreenshotService::scan()
{
    if (m_status.kind != ScreenshotStatus::Kind::watching)
        return;
    bool scanAgain = false;
    for (const QString& folder : watchedFolders()) {
        QSet<QString> names;
        for (const QString& path : std::as_const(m_named)) {
            const QFileInfo info(path);
            if (info.path() == folder && !m_handled.contains(path))
                names.insert(info.fileName());
        }
        if (names.isEmpty())
            continue;
        // In the desktop's own screenshot folder every new image is a screenshot, whatever tool
        // saved it; in a folder shared with other pictures, only what the reader recognises.
        const bool everyImageCounts = folder != *m_folder || QFileInfo(folder).fileName() == QStringLiteral("Screenshots");
        const auto listing = m_environment.reader->entries(folder, names);
        if (!std::holds_alternative<std::vector<ScreenshotDirectoryEntry>>(listing))
            return;
        QSet<QString> present;
        for (const ScreenshotDirectoryEntry& entry : std::get<std::vector<ScreenshotDirectoryEntry>>(listing)) {
            present.insert(entry.path);
            if (m_handled.contains(entry.path) || !(entry.isScreenCapture || everyImageCounts))
                continue;
            const QString canonical = foundation::ProductPaths::canonicalPath(entry.path);
            if (!m_skipped.isEmpty() && m_skipped.contains(canonical)) {
                m_skipped.remove(canonical);
                m_handled.insert(entry.path);
                continue;
            }
            const auto seen = m_lastSeenSize.constFind(entry.path);
            if (entry.size < 1 || seen == m_lastSeenSize.cend() || *seen != entry.size) {
                m_lastSeenSize.insert(entry.path, entry.size);
                scanAgain = true;
                continue;
            }
            m_handled.insert(entry.path);
            m_lastSeenSize.remove(entry.path);
            if (m_environment.ingest)
                m_environment.ingest(entry);
        }
        // Names whose file has gone (renamed away, deleted) are forgotten.
        for (const QString& name : std::as_const(names)) {
            if (!present.contains(folder + u'/' + name))
                m_named.remove(folder + u'/' + name);
        }
    }
    if (scanAgain)
        scheduleScan(settleInterval);
}

void ScreenshotService::recheckLocation()
{
    if (!m_folder)
        return;
    const QString target = m_environment.location();
    if (target != *m_folder) {
        start();
        return;
    }
    if (m_status.kind == ScreenshotStatus::Kind::watching) {
        // A "Screenshots" subfolder that appeared joins the watch, and the status names it.
        if (m_environment.events && m_environment.events->watchedFolders().size() != watchedFolders().size())
            checkAndWatch(target);
        return;
    }
    checkAndWatch(target);
}

void ScreenshotService::skipFiles(const QStringList& paths)
{
    if (!m_folder)
        return;
    QSet<QString> folders;
    for (const QString& folder : watchedFolders())
        folders.insert(foundation::ProductPaths::canonicalPath(folder));
    for (const QString& path : paths) {
        const QString canonical = foundation::ProductPaths::canonicalPath(path);
        if (folders.contains(QFileInfo(canonical).path()))
            m_skipped.insert(canonical);
    }
}

void ScreenshotService::unskipFiles(const QStringList& paths)
{
    for (const QString& path : paths)
        m_skipped.remove(foundation::ProductPaths::canonicalPath(path));
}

bool ScreenshotService::isSkipping(const QString& path) const
{
    return m_skipped.contains(foundation::ProductPaths::canonicalPath(path));
}

} // namespace vl::screengrabs
