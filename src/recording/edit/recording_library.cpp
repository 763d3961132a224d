#include "recording/edit/recording_library.h"

#include "core/image_file.h"
#include "foundation/atomic_file.h"
#include "foundation/failure_log.h"
#include "foundation/file_error.h"
#include "foundation/product_paths.h"
#include "platform/user_defaults.h"
#include "support/clock.h"
#include "support/coding.h"
#include "support/shared_task.h"

#include <QCoro/QCoroFuture>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::recording {

namespace {

bool libraryEntryExists(foundation::FileManager& files, const QString& path)
{
    struct stat info {};
    return files.status(path, &info) == 0;
}

bool isFolderFollowingLink(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

QString standardPath(const QString& path) { return QDir::cleanPath(path); }

qint64 errorCode(const std::exception& error) { return foundation::PlatformError::of(error).code; }

} // namespace

RecordingLibraryEnvironment RecordingLibraryEnvironment::forProduct(const foundation::ProductPaths& paths)
{
    RecordingLibraryEnvironment env;
    env.storageFile = foundation::currentPath(foundation::VellumetFolderItem::recordingsIndex, paths);
    env.capturesFolder = foundation::newPath(foundation::VellumetFolderItem::recordings, paths);
    env.posterFolder = paths.caches + QStringLiteral("/RecordingPosters");
    return env;
}

RecordingLibrary::RecordingLibrary(RecordingLibraryEnvironment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_posterFrames(m_env.posterFolder, m_env.posterWriter)
{
    if (!m_env.files)
        m_env.files = &foundation::FileManager::standard();
    if (!m_env.defaults)
        m_env.defaults = &platform::UserDefaults::standard();
    if (!m_env.clock) {
        static const support::SystemClock systemClock;
        m_env.clock = &systemClock;
    }
    // A quit stops the search and the repairs at their next check (a mixdown being made among
    // them): the program waits for the pool's workers only until its quit deadline, and ends by
    // force what still runs then. What was not done is done at the next start.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [going = m_going] { going->store(true); });
}

RecordingLibrary::~RecordingLibrary()
{
    m_going->store(true);
    m_folderWork.waitForFinished();
}

void RecordingLibrary::setRecordings(QList<IndexedRecording> recordings)
{
    if (recordings == m_recordings)
        return;
    m_recordings = std::move(recordings);
    Q_EMIT recordingsChanged();
}

void RecordingLibrary::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

bool RecordingLibrary::stopped() const { return m_going->load(); }

bool RecordingLibrary::imported() const { return m_env.defaults->boolValue(importedKey); }

RecordingScanOptions RecordingLibrary::scanOptions() const
{
    RecordingScanOptions options;
    options.probe = m_env.probe;
    options.now = m_env.clock->now();
    options.mixDown = m_env.mixDown;
    options.isCancelled = [going = m_going] { return going->load(); };
    return options;
}

void RecordingLibrary::load()
{
    if (m_state != State::notLoaded)
        return;
    setState(State::ready);
    QByteArray bytes;
    const int readError = m_env.files->readFile(m_env.storageFile, &bytes);
    QString source;
    bool checksFolders = false;
    bool sweepsPosters = true;
    // What the take folders are searched for, off the main thread, before the index is published
    // whole: the search reads every take's meta.json and describes again from its movies a take
    // left without one (the media module decoding them), which on a busy machine or with many
    // takes held the main thread for seconds.
    std::optional<FolderSearch> search;
    using Kind = RecordingIndexFile::Outcome::Kind;
    const auto rebuilding = [this] { return imported() ? FolderSearch::rebuild : FolderSearch::import; };
    const auto rebuildSource = [](FolderSearch kind) {
        return kind == FolderSearch::import ? QStringLiteral("import") : QStringLiteral("rebuilt");
    };
    if (readError == ENOENT) {
        setRecordings({});
        search = rebuilding();
        source = rebuildSource(*search);
    } else if (readError != 0) {
        // Unreadable (a file over the size cap counts here): never replaced in this process.
        setState(State::readOnly);
        setRecordings({});
        search = FolderSearch::unindexed;
        source = QStringLiteral("unreadable");
        sweepsPosters = false;
    } else {
        const auto outcome = RecordingIndexFile::decode(bytes);
        if (outcome.kind == Kind::newer) {
            setState(State::readOnly);
            setRecordings(outcome.entries);
            source = QStringLiteral("newer");
            checksFolders = true;
            sweepsPosters = false;
        } else if (outcome.kind == Kind::corrupt) {
            setRecordings({});
            m_setsAsideOnSave = true;
            search = rebuilding();
            source = QStringLiteral("corrupt+") + rebuildSource(*search);
        } else if (!imported()) {
            setRecordings(outcome.entries);
            if (outcome.dropped > 0)
                m_setsAsideOnSave = true;
            search = FolderSearch::import;
            source = outcome.dropped > 0 ? QStringLiteral("partial") : QStringLiteral("file");
        } else if (outcome.dropped == 0) {
            setRecordings(outcome.entries);
            source = QStringLiteral("file");
            checksFolders = true;
        } else {
            setRecordings(outcome.entries);
            m_setsAsideOnSave = true;
            search = FolderSearch::unindexedAndSave;
            source = QStringLiteral("partial");
        }
    }
    if (search) {
        m_launchCheck.emplace(loadFolders(*search, source, checksFolders, sweepsPosters));
        return;
    }
    finishLoad(source);
    m_launchCheck.emplace(startLaunchCheck(checksFolders, sweepsPosters));
}

void RecordingLibrary::finishLoad(const QString& source)
{
    sortRecordings();
    refreshMissing();
    const auto missing = std::count_if(m_recordings.begin(), m_recordings.end(), [](const auto& r) { return r.isMissing; });
    m_logger.info(QStringLiteral("recordings index loaded source=%1 count=%2 missing=%3")
                      .arg(source)
                      .arg(m_recordings.size())
                      .arg(missing));
}

QCoro::Task<> RecordingLibrary::loadFolders(FolderSearch kind, QString source, bool checksFolders, bool sweepsPosters)
{
    // Every local lives at the top scope (g++ 12 destroys locals of a block that holds a co_await
    // twice), and the future is made before its co_await.
    QPointer<RecordingLibrary> self(this);
    const QString folder = m_env.capturesFolder;
    // The search describes takes again but makes no mixdown: the launch check that follows makes
    // those a take lacks, on a worker as well.
    RecordingScanOptions describing = scanOptions();
    describing.mixDown = nullptr;
    const bool importing = kind == FolderSearch::import;
    const bool readsScreenshots = importing && m_env.screenshots.lock() != nullptr;
    QFuture<FolderSearchResult> searching = QtConcurrent::run([folder, describing, importing, readsScreenshots] {
        return searchFolders(folder, describing, importing, readsScreenshots);
    });
    m_folderWork = QFuture<void>(searching);
    FolderSearchResult found = co_await searching;
    // Stopped by a quit, the search may have left screenshots unread: nothing of it is taken in,
    // and the next start searches again.
    if (!self || self->stopped())
        co_return;
    if (importing) {
        self->importEarlierRecordings(found);
    } else {
        self->addUnindexedFolders(existingFolders(found.recordings));
        if (kind != FolderSearch::unindexed)
            self->save();
    }
    self->finishLoad(source);
    QCoro::Task<> checking = self->startLaunchCheck(checksFolders, sweepsPosters);
    co_await std::move(checking);
}

RecordingLibrary::FolderSearchResult RecordingLibrary::searchFolders(const QString& folder,
                                                                     const RecordingScanOptions& options,
                                                                     bool importing, bool readsScreenshots)
{
    FolderSearchResult result;
    const QList<RecordingFolder> scanned = RecordingFolder::scan(folder, options);
    for (const auto& found : scanned) {
        if (found.structure.isRecording())
            result.recordings.append(found);
    }
    if (!importing || !readsScreenshots)
        return result;
    // The pictures of earlier screenshot takes, read and fingerprinted here; the screenshot index
    // takes them in on the main thread.
    for (const auto& found : scanned) {
        if (!found.structure.isScreenshots())
            continue;
        for (const auto& file : RecordingFolder::screenshotFiles(found.folder)) {
            if (options.isCancelled && options.isCancelled())
                return result;
            const auto image = core::ImageFile::load(file);
            if (!image)
                continue;
            result.screenshots.append(
                {file, found.structure.startedAt, image->kind.pasteboardType,
                 core::ImageFile::fingerprint(QCryptographicHash::hash(image->data, QCryptographicHash::Sha256))});
        }
    }
    return result;
}

QList<RecordingFolder> RecordingLibrary::existingFolders(const QList<RecordingFolder>& found)
{
    // A take discarded or trashed while the search ran is not brought back.
    QList<RecordingFolder> kept;
    for (const auto& folder : found)
        if (isFolderFollowingLink(folder.folder))
            kept.append(folder);
    return kept;
}

void RecordingLibrary::importEarlierRecordings(const FolderSearchResult& found)
{
    addUnindexedFolders(existingFolders(found.recordings));
    int screenshots = 0;
    if (const auto index = m_env.screenshots.lock()) {
        for (const auto& picture : found.screenshots) {
            if (!index->isWritable() || !QFileInfo::exists(picture.file))
                continue;
            if (index->hasFingerprint(picture.fingerprint))
                continue;
            const auto placed = index->placeFile(picture.file);
            if (!placed || index->isListed(*placed))
                continue;
            index->addScreenshot(*placed, picture.startedAt, picture.pasteboardType, picture.fingerprint);
            ++screenshots;
        }
    }
    save();
    m_env.defaults->set(importedKey, platform::DefaultsValue(true));
    m_logger.info(QStringLiteral("recordings imported recordings=%1 screenshots=%2")
                      .arg(found.recordings.size())
                      .arg(screenshots));
}

void RecordingLibrary::addUnindexedFolders(const QList<RecordingFolder>& found)
{
    QStringList listed;
    for (const auto& entry : m_recordings)
        listed.append(entry.folder);
    addFolders(RecordingFolder::unindexed(found, listed));
}

void RecordingLibrary::addFolders(const QList<RecordingFolder>& folders)
{
    if (folders.isEmpty())
        return;
    for (const auto& folder : folders)
        m_recordings.append(IndexedRecording::make(QUuid::createUuid(), folder.folder, folder.structure));
    Q_EMIT recordingsChanged();
    sortRecordings();
}

void RecordingLibrary::sortRecordings()
{
    auto sorted = m_recordings;
    std::stable_sort(sorted.begin(), sorted.end(), [](const IndexedRecording& a, const IndexedRecording& b) {
        if (a.startedAt != b.startedAt)
            return a.startedAt > b.startedAt;
        return a.folder > b.folder;
    });
    m_recordings = sorted;
    Q_EMIT recordingsChanged();
}

void RecordingLibrary::refreshMissing()
{
    bool changed = false;
    for (auto& entry : m_recordings) {
        bool missing = !isFolderFollowingLink(entry.folder) || entry.videos.isEmpty();
        for (const auto& file : entry.videoFiles())
            missing = missing || !libraryEntryExists(*m_env.files, file);
        if (entry.isMissing != missing) {
            entry.isMissing = missing;
            changed = true;
        }
    }
    if (changed)
        Q_EMIT recordingsChanged();
}

bool RecordingLibrary::save()
{
    if (m_state != State::ready)
        return false;
    try {
        const QByteArray bytes = RecordingIndexFile::encode(1, m_recordings);
        if (m_setsAsideOnSave) {
            setAsideAndReplace(bytes);
            m_setsAsideOnSave = false;
        } else {
            foundation::writeFileAtomically(bytes, m_env.storageFile, *m_env.files);
        }
        return true;
    } catch (const std::exception& error) {
        m_logger.error(QStringLiteral("recordings index not written code=%1").arg(errorCode(error)));
        if (m_setsAsideOnSave)
            setState(State::readOnly);
        return false;
    }
}

void RecordingLibrary::setAsideAndReplace(const QByteArray& bytes)
{
    const QString folder = QFileInfo(m_env.storageFile).path();
    const QString rebuilt = folder + QStringLiteral("/.recordings.rebuilt.json");
    const QString unreadable = folder + QStringLiteral("/recordings.unreadable.json");
    foundation::writeFileAtomically(bytes, rebuilt, *m_env.files);
    m_env.files->removeItem(unreadable);
    if (::link(QFile::encodeName(m_env.storageFile).constData(), QFile::encodeName(unreadable).constData()) != 0) {
        QByteArray old;
        int error = m_env.files->readFile(m_env.storageFile, &old);
        if (error == 0) {
            try {
                foundation::writeFileAtomically(old, unreadable, *m_env.files);
            } catch (const foundation::FileError& failure) {
                error = int(failure.code());
            }
        }
        if (error != 0) {
            m_env.files->removeItem(rebuilt);
            throw foundation::FileError::posix(error);
        }
    }
    if (const int error = m_env.files->rename(rebuilt, m_env.storageFile); error != 0) {
        m_env.files->removeItem(rebuilt);
        throw foundation::FileError::posix(error > 0 ? error : EIO);
    }
}

QList<QUuid> RecordingLibrary::idsForFolder(const QString& folder) const
{
    QList<QUuid> ids;
    const QString plain = standardPath(folder);
    for (const auto& entry : m_recordings)
        if (standardPath(entry.folder) == plain)
            ids.append(entry.id);
    if (!ids.isEmpty())
        return ids;
    const QString canonical = foundation::ProductPaths::canonicalPath(folder);
    for (const auto& entry : m_recordings)
        if (foundation::ProductPaths::canonicalPath(entry.folder) == canonical)
            ids.append(entry.id);
    return ids;
}

std::optional<RecordingStructure> RecordingLibrary::readStructure(const QString& folder) const
{
    QByteArray bytes;
    if (m_env.files->readFile(folder + QStringLiteral("/meta.json"), &bytes) != 0)
        return std::nullopt;
    return RecordingStructure::read(bytes);
}

RecordingStructure RecordingLibrary::structureFromCapture(const RecordingCapture& capture) const
{
    RecordingStructure s;
    // A take whose meta.json could not be written (a full disk) started when its folder says.
    s.startedAt = RecordingFolder::startOfTake(capture.folder).value_or(m_env.clock->now().toUTC());
    s.startedAt.setSecsSinceEpoch(s.startedAt.toSecsSinceEpoch());
    s.duration = capture.duration;
    s.displayCount = capture.videos.size();
    s.videos = QList<RecordingStructure::Video>{};
    for (const auto& v : capture.videos) {
        RecordingStructure::Video video{QFileInfo(v.file).fileName(), std::nullopt};
        if (v.mixdown)
            video.mixdown = QFileInfo(*v.mixdown).fileName();
        s.videos->append(video);
    }
    return s;
}

bool RecordingLibrary::upsert(const QString& folder, const RecordingStructure& structure)
{
    const auto ids = idsForFolder(folder);
    if (!ids.isEmpty()) {
        for (auto& entry : m_recordings) {
            if (entry.id != ids.first())
                continue;
            auto replacement = IndexedRecording::make(entry.id, entry.folder, structure);
            replacement.posterFrame = entry.posterFrame;
            entry = replacement;
            Q_EMIT recordingsChanged();
            break;
        }
    } else {
        m_recordings.append(IndexedRecording::make(QUuid::createUuid(), folder, structure));
        Q_EMIT recordingsChanged();
    }
    sortRecordings();
    refreshMissing();
    return save();
}

void RecordingLibrary::add(const RecordingCapture& capture)
{
    load();
    const auto structure = readStructure(capture.folder);
    upsert(capture.folder, structure ? *structure : structureFromCapture(capture));
}

void RecordingLibrary::renewPosterFrames(const QString& folder)
{
    const auto ids = idsForFolder(folder);
    for (auto& entry : m_recordings) {
        if (!ids.contains(entry.id))
            continue;
        m_posterFrames.removePoster(entry);
        entry.posterFrame = IndexedRecording::posterName(QUuid::createUuid());
        Q_EMIT recordingsChanged();
    }
}

void RecordingLibrary::apply(const RecordingReviewOutcome& outcome)
{
    using K = RecordingReviewOutcome::Kind;
    const QString folder = outcome.capture.folder;
    switch (outcome.kind) {
    case K::discarded:
    case K::movedToTrash:
        remove(folder);
        return;
    case K::saved:
    case K::copied:
    case K::saveFailed:
    case K::closed: {
        load();
        const bool kept = outcome.kind != K::closed;
        if (kept)
            renewPosterFrames(folder);
        const auto structure = readStructure(folder);
        if (!structure || !structure->isRecording()) {
            refreshMissing();
            if (kept)
                save();
            return;
        }
        upsert(folder, *structure);
        return;
    }
    }
}

void RecordingLibrary::remove(const QString& folder)
{
    load();
    const auto ids = idsForFolder(folder);
    if (ids.isEmpty())
        return;
    QList<IndexedRecording> kept;
    for (const auto& entry : m_recordings) {
        if (ids.contains(entry.id)) {
            m_posterTasks.remove(entry.posterFrame);
            m_posterFrames.removePoster(entry);
        } else {
            kept.append(entry);
        }
    }
    setRecordings(kept);
    save();
}

QCoro::Task<std::optional<QString>> RecordingLibrary::posterFrame(IndexedRecording entry)
{
    if (entry.isMissing)
        co_return std::nullopt;
    QPointer<RecordingLibrary> self(this);
    auto task = m_posterTasks.value(entry.posterFrame);
    const bool started = !task;
    if (started) {
        task = std::make_shared<support::SharedTask<std::optional<QString>>>(
            [frames = m_posterFrames, entry]() -> QCoro::Task<std::optional<QString>> {
                auto making = QtConcurrent::run([frames, entry] { return frames.makePoster(entry); });
                co_return co_await making;
            });
        m_posterTasks.insert(entry.posterFrame, task);
    }
    const std::optional<QString> result = co_await *task;
    if (!self)
        co_return std::nullopt;
    if (started && self->m_posterTasks.value(entry.posterFrame) == task)
        self->m_posterTasks.remove(entry.posterFrame);
    const bool listed = std::any_of(self->m_recordings.begin(), self->m_recordings.end(), [&](const auto& r) {
        return r.id == entry.id && r.posterFrame == entry.posterFrame;
    });
    if (!listed)
        self->m_posterFrames.removePoster(entry);
    co_return listed ? result : std::nullopt;
}

QCoro::Task<> RecordingLibrary::startLaunchCheck(bool checksFolders, bool sweepsPosters)
{
    // Every local lives at the top scope: g++ 12 destroys locals of a block that holds a co_await
    // twice.
    QPointer<RecordingLibrary> self(this);
    const QStringList searched{m_env.capturesFolder};
    QStringList listed;
    QSet<QUuid> notedIds;
    for (const auto& entry : m_recordings) {
        listed.append(entry.folder);
        notedIds.insert(entry.id);
    }
    const RecordingScanOptions options = scanOptions();
    RecordingScanOptions describing = options;
    describing.mixDown = nullptr;
    // Futures are made before their co_await: g++ 12 destroys a temporary lambda of a co_await
    // expression twice.
    // First the takes the program left unfinished (ended during a take or its stop: a crash, a
    // quit, a full disk) get their record back from their movies, and the folders the index does
    // not list (those among them included) are searched, so that they are listed at once; only
    // then are the mixdowns such a take lacks made again, which on a busy machine takes long
    // and may be cut short by the next quit.
    using FolderWork = std::pair<QList<RecordingFolder>, QList<RecordingFolder>>;
    FolderWork work;
    QList<RecordingFolder> mixed;
    QFuture<FolderWork> working = QtConcurrent::run([searched, listed, describing, checksFolders] {
        FolderWork result;
        result.first = RecordingFolder::repairTakes(searched, describing);
        if ((checksFolders || !result.first.isEmpty()) && !describing.isCancelled())
            result.second = RecordingFolder::unindexed(RecordingFolder::takeFolders(searched, describing), listed);
        return result;
    });
    m_folderWork = QFuture<void>(working);
    work = co_await working;
    if (self)
        self->updateRepaired(work.first);
    if (self)
        self->addFoundFolders(work.second, notedIds);
    QFuture<QList<RecordingFolder>> mixing;
    const bool mixes = self && self->m_env.mixDown && !self->stopped();
    if (mixes) {
        mixing = QtConcurrent::run([searched, options] { return RecordingFolder::repairTakes(searched, options); });
        self->m_folderWork = QFuture<void>(mixing);
    }
    if (mixes)
        mixed = co_await mixing;
    if (self)
        self->updateRepaired(mixed);
    QSet<QString> keep;
    QDateTime start;
    std::optional<RecordingPosterFrames> frames;
    int swept = 0;
    if (sweepsPosters && self && !self->stopped()) {
        for (const auto& entry : self->m_recordings)
            keep.insert(entry.posterFrame);
        start = self->m_env.clock->now();
        frames = self->m_posterFrames;
    }
    QFuture<int> sweep;
    if (frames)
        sweep = QtConcurrent::run([frames, keep, start] { return frames->prune(keep, start); });
    if (frames)
        swept = co_await sweep;
    if (self && swept > 0)
        self->m_logger.info(QStringLiteral("recording poster frames swept count=%1").arg(swept));
    if (self)
        Q_EMIT self->launchCheckFinished();
}

void RecordingLibrary::updateRepaired(const QList<RecordingFolder>& repaired)
{
    bool changed = false;
    for (const auto& folder : repaired) {
        const auto ids = idsForFolder(folder.folder);
        for (auto& entry : m_recordings) {
            if (ids.isEmpty() || entry.id != ids.first())
                continue;
            auto replacement = IndexedRecording::make(entry.id, entry.folder, folder.structure);
            replacement.posterFrame = entry.posterFrame;
            if (!(replacement == entry)) {
                entry = replacement;
                changed = true;
            }
        }
    }
    if (!repaired.isEmpty())
        m_logger.info(QStringLiteral("recordings takes repaired count=%1").arg(repaired.size()));
    if (!changed)
        return;
    Q_EMIT recordingsChanged();
    sortRecordings();
    refreshMissing();
    save();
}

void RecordingLibrary::addFoundFolders(const QList<RecordingFolder>& found, const QSet<QUuid>& notedIds)
{
    QSet<QString> added;
    for (const auto& entry : m_recordings)
        if (!notedIds.contains(entry.id))
            added.insert(foundation::ProductPaths::canonicalPath(entry.folder));
    QList<RecordingFolder> kept;
    for (const auto& folder : found)
        if (!added.contains(folder.resolvedPath) && isFolderFollowingLink(folder.folder))
            kept.append(folder);
    if (kept.isEmpty())
        return;
    addFolders(kept);
    save();
    m_logger.info(QStringLiteral("recordings folders checked added=%1").arg(kept.size()));
}

QStringList RecordingLibrary::recordingsFolders(const platform::UserDefaults& defaults)
{
    QStringList folders;
    for (const auto& path : defaults.stringArray(foldersKey).value_or(QStringList{}))
        if (path.startsWith(QLatin1Char('/')))
            folders.append(path);
    return folders;
}

} // namespace vl::recording
