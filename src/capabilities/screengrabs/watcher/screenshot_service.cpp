#include "capabilities/screengrabs/watcher/screenshot_service.h"

#include "foundation/product_paths.h"
#include "platform/files/folder_events.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <sys/stat.h>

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
    m_handledFiles.clear();
    m_handledByInode.clear();
    m_lastSeen.clear();
    m_partialSize.clear();
    m_ready.clear();
    m_readyPaths.clear();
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
    const QString path = folder + u'/' + name;
    m_named.insert(path);
    // A screenshot taken before and written over since (in place, or by a new file moved over
    // it) is taken again; one that is as it was stays handled.
    if (m_handled.contains(path)) {
        const auto was = m_handledFiles.constFind(path);
        const auto now = handledFileAt(path);
        if (was != m_handledFiles.cend() && was->ingested && now && !now->sameContents(*was))
            m_handled.remove(path);
    }
    // A scan that goes on at once (files waiting to be taken in) is not put off by new names: it
    // lists them too.
    if (m_scanContinues && m_pendingScan.isPending())
        return;
    scheduleScan(debounce);
}

void ScreenshotService::scheduleScan(std::chrono::milliseconds delay, bool continuing)
{
    m_pendingScan.cancel();
    m_scanContinues = continuing;
    QPointer<ScreenshotService> self(this);
    m_pendingScan = m_environment.scheduler->schedule(delay, [self, continuing] {
        if (self)
            self->scanTurn(continuing);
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
    scanTurn(false);
}

void ScreenshotService::takeInReady(const QElapsedTimer& turn, bool& tookAny)
{
    while (!m_ready.empty()) {
        if (tookAny && turn.elapsed() >= turnBudget.count())
            return;
        const ScreenshotDirectoryEntry entry = std::move(m_ready.front());
        m_ready.pop_front();
        m_readyPaths.remove(entry.path);
        if (m_handled.contains(entry.path))
            continue;
        // A file that is no picture yet (written in parts) waits until it changes: the event of
        // its next write names it again.
        if (!m_environment.reader->isWhole(entry.path)) {
            m_partialSize.insert(entry.path, entry.size);
            continue;
        }
        m_partialSize.remove(entry.path);
        m_handled.insert(entry.path);
        m_named.remove(entry.path);
        tookAny = true;
        const auto file = handledFileAt(entry.path);
        if (const auto from = file ? renamedFrom(entry.path, *file) : std::nullopt) {
            // A file handled before under another name: not a new screenshot.
            const HandledFile was = m_handledFiles.take(*from);
            m_handled.remove(*from);
            m_handledFiles.insert(entry.path, was);
            m_handledByInode.insert({was.device, was.inode}, entry.path);
            if (m_environment.renamed)
                m_environment.renamed(*from, entry.path);
            continue;
        }
        rememberHandled(entry.path, true);
        if (m_environment.ingest)
            m_environment.ingest(entry);
    }
}

std::optional<ScreenshotService::HandledFile> ScreenshotService::handledFileAt(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    HandledFile file;
    file.device = quint64(status.st_dev);
    file.inode = quint64(status.st_ino);
    file.size = qint64(status.st_size);
    file.modifiedNs = qint64(status.st_mtim.tv_sec) * 1'000'000'000 + qint64(status.st_mtim.tv_nsec);
    return file;
}

void ScreenshotService::rememberHandled(const QString& path, bool ingested)
{
    auto file = handledFileAt(path);
    if (!file)
        return;
    file->ingested = ingested;
    if (const auto earlier = m_handledFiles.constFind(path); earlier != m_handledFiles.cend())
        m_handledByInode.remove({earlier->device, earlier->inode});
    m_handledFiles.insert(path, *file);
    m_handledByInode.insert({file->device, file->inode}, path);
}

std::optional<QString> ScreenshotService::renamedFrom(const QString& path, const HandledFile& file) const
{
    const auto known = m_handledByInode.constFind({file.device, file.inode});
    if (known == m_handledByInode.cend() || *known == path)
        return std::nullopt;
    // A renamed file keeps its size and modification time. A new file given the inode number of
    // one deleted since has another time: it is a new screenshot.
    const auto was = m_handledFiles.constFind(*known);
    if (was == m_handledFiles.cend() || !was->sameContents(file))
        return std::nullopt;
    // The old name must have let go of it (a hard link leaves both).
    const auto there = handledFileAt(*known);
    if (there && there->sameFile(file))
        return std::nullopt;
    return *known;
}

void ScreenshotService::scanTurn(bool continuing)
{
    if (m_status.kind != ScreenshotStatus::Kind::watching)
        return;
    if (!continuing)
        ++m_round;
    QElapsedTimer turn;
    turn.start();
    bool tookAny = false;
    takeInReady(turn, tookAny);
    bool unsettled = false;
    bool namesLeft = false;
    for (const QString& folder : watchedFolders()) {
        if (tookAny && turn.elapsed() >= turnBudget.count()) {
            namesLeft = true;
            break;
        }
        // The names this round has not looked at yet, a turn's share of them.
        QSet<QString> names;
        const QString prefix = folder + u'/';
        for (const QString& path : std::as_const(m_named)) {
            if (!path.startsWith(prefix) || path.indexOf(u'/', prefix.size()) >= 0 || m_handled.contains(path) ||
                m_readyPaths.contains(path))
                continue;
            if (const auto seen = m_lastSeen.constFind(path); seen != m_lastSeen.cend() && seen->round == m_round)
                continue;
            if (names.size() == namesPerTurn) {
                namesLeft = true;
                break;
            }
            names.insert(path.mid(prefix.size()));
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
            if (m_handled.contains(entry.path) || !(entry.isScreenCapture || everyImageCounts)) {
                // Looked at in this round.
                m_lastSeen.insert(entry.path, {entry.size, m_round});
                continue;
            }
            const QString canonical = foundation::ProductPaths::canonicalPath(entry.path);
            if (!m_skipped.isEmpty() && m_skipped.contains(canonical)) {
                m_skipped.remove(canonical);
                m_handled.insert(entry.path);
                m_named.remove(entry.path);
                rememberHandled(entry.path, false);
                continue;
            }
            if (const auto partial = m_partialSize.constFind(entry.path);
                partial != m_partialSize.cend() && *partial == entry.size) {
                m_lastSeen.insert(entry.path, {entry.size, m_round});
                continue;
            }
            // Taken once its size held from one round to the next.
            const auto seen = m_lastSeen.constFind(entry.path);
            if (entry.size < 1 || seen == m_lastSeen.cend() || seen->size != entry.size) {
                m_lastSeen.insert(entry.path, {entry.size, m_round});
                unsettled = true;
                continue;
            }
            m_lastSeen.remove(entry.path);
            m_ready.push_back(entry);
            m_readyPaths.insert(entry.path);
        }
        // Names whose file has gone (renamed away, deleted) are forgotten.
        for (const QString& name : std::as_const(names)) {
            if (!present.contains(prefix + name)) {
                m_named.remove(prefix + name);
                m_lastSeen.remove(prefix + name);
                m_partialSize.remove(prefix + name);
            }
        }
        takeInReady(turn, tookAny);
    }
    if (!m_ready.empty() || namesLeft)
        scheduleScan(std::chrono::milliseconds(0), true);
    else if (unsettled)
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
