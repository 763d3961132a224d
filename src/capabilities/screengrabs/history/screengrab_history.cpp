#include "capabilities/screengrabs/history/screengrab_history.h"

#include "capabilities/screengrabs/capture/screen_capture_marks.h"
#include "capabilities/screengrabs/history/screengrab_files.h"
#include "capabilities/screengrabs/watcher/screenshot_service.h"
#include "framework/notices/notch_notice_presenting.h"
#include "platform/ui/system_color.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>

namespace vl::screengrabs {

ScreengrabHistory::ScreengrabHistory(Environment environment)
    : m_environment(std::move(environment))
{
}

void ScreengrabHistory::mark(const QString& path) const
{
    if (m_environment.opensWithVellumet && m_environment.opensWithVellumet())
        m_environment.marker.mark(QUrl::fromLocalFile(path));
}

bool ScreengrabHistory::addScreenshot(const QString& path, bool offerClipboard)
{
    // A file from elsewhere (the desktop's screenshot folder) is copied into the history; the
    // entry remembers which file it came from while the program runs, so that the file written
    // over under its name replaces that entry instead of adding another.
    if (ScreengrabFiles::isInside(path, m_environment.screenshots->folder()))
        return addIndexed(path, offerClipboard).has_value();
    const QString source = QDir::cleanPath(path);
    std::optional<IndexedScreenshot> earlier;
    if (const auto known = m_intake.constFind(source); known != m_intake.cend())
        earlier = indexedById(*known);
    if (earlier) {
        const auto details = ScreenshotIndex::imageDetails(path);
        if (!details || earlier->entry.fingerprint == details->fingerprint)
            return false;
    }
    const auto added = addIndexed(path, offerClipboard);
    if (!added)
        return false;
    m_intake.insert(source, added->entry.id);
    if (earlier)
        dropReplaced(*earlier);
    return true;
}

void ScreengrabHistory::screenshotRenamed(const QString& from, const QString& to)
{
    // The entry stays as it is (its copy keeps the name the clipboard history knows it by) and
    // now stands for the file under its new name.
    const auto known = m_intake.constFind(QDir::cleanPath(from));
    if (known == m_intake.cend())
        return;
    const QUuid id = *known;
    m_intake.erase(known);
    m_intake.insert(QDir::cleanPath(to), id);
}

std::optional<IndexedScreenshot> ScreengrabHistory::indexedById(const QUuid& id) const
{
    for (const IndexedScreenshot& item : m_environment.screenshots->screenshots()) {
        if (item.entry.id == id)
            return item;
    }
    return std::nullopt;
}

void ScreengrabHistory::dropReplaced(const IndexedScreenshot& replaced)
{
    // As Delete does: the old picture's copy goes to the Trash, then its clipboard entries.
    if (!m_environment.screenshots->moveToTrash({replaced}).empty())
        return;
    m_environment.clipboard->removeScreenshots({replaced.path});
}

std::optional<IndexedScreenshot> ScreengrabHistory::addIndexed(const QString& path, bool offerClipboard)
{
    // When the file was saved: its birth time, or (on file systems that keep none) its last
    // modification, which for a screenshot just written is the same moment; else the distant past.
    const QFileInfo info(path);
    QDateTime created = info.birthTime();
    if (!created.isValid())
        created = info.lastModified();
    if (!created.isValid())
        created = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2, Qt::UTC);
    const bool copies = offerClipboard && m_environment.copiesToClipboard && m_environment.copiesToClipboard() &&
                        !m_environment.clipboard->sawChange(created);
    const auto added = m_environment.screenshots->add(path);
    if (!added) {
        if (copies && !m_environment.screenshots->isWritable())
            m_environment.clipboard->copyImageFile(path);
        return std::nullopt;
    }
    mark(added->path);
    m_environment.clipboard->addScreenshot(ScreenshotIndex::record(*added), copies);
    return added;
}

void ScreengrabHistory::copyScreenshot(const QString& path, ScreenshotService* service)
{
    if (!m_environment.copies)
        return;
    const auto copy = m_environment.copies->copy(path);
    if (!copy)
        return;
    if (service)
        service->skipFiles({*copy});
    tagAsScreenshotCopy(*copy);
    markAsScreenCapture(*copy);
    mark(*copy);
}

std::optional<IndexedScreenshot> ScreengrabHistory::addCapturedScreenshot(const QString& path, ScreenshotService* service)
{
    markAsScreenCapture(path);
    copyScreenshot(path, service);
    const auto added = m_environment.screenshots->add(path);
    if (!added)
        return std::nullopt;
    mark(added->path);
    m_environment.clipboard->addScreenshot(ScreenshotIndex::record(*added), false);
    return added;
}

void ScreengrabHistory::adoptScreenshots(const QStringList& files, ScreenshotService* service, bool opensEditor,
                                         const QStringList& pending,
                                         const std::function<void(const QStringList&)>& completion)
{
    for (const QString& file : files)
        copyScreenshot(file, service);
    if (opensEditor) {
        for (auto it = files.crbegin(); it != files.crend(); ++it)
            addScreenshot(*it, false);
    } else if (!service || service->status().kind != ScreenshotStatus::Kind::stopped) {
        addScreenshots(files);
    }
    if (service) {
        QStringList undelivered;
        for (const QString& file : pending) {
            if (!files.contains(file))
                undelivered << file;
        }
        service->unskipFiles(undelivered);
    }
    if (completion)
        completion(files);
}

void ScreengrabHistory::addScreenshots(const QStringList& files)
{
    for (qsizetype i = files.size() - 1; i >= 0; --i)
        addScreenshot(files[i], i == 0);
}

std::optional<QString> ScreengrabHistory::taggedCopy(const QString& path, const std::optional<QString>& folder)
{
    if (!folder || ScreengrabFiles::isInside(path, *folder))
        return std::nullopt;
    const QString candidate = *folder + u'/' + QFileInfo(path).fileName();
    if (!hasScreenshotCopyTag(candidate))
        return std::nullopt;
    return ScreengrabFiles::contentsEqual(path, candidate) ? std::optional<QString>(candidate) : std::nullopt;
}

QFuture<void> ScreengrabHistory::remark(bool opens)
{
    QStringList paths;
    for (const IndexedScreenshot& item : m_environment.screenshots->screenshots())
        paths << item.path;
    const std::optional<QString> folder =
        m_environment.copies ? std::optional<QString>(m_environment.copies->folder()) : std::nullopt;
    const app::OpenWithVellumet marker = m_environment.marker;
    // One worker at a time, so the last setting wins.
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return QtConcurrent::run(&pool, [paths, folder, marker, opens] {
        for (const QString& path : paths) {
            QStringList files{path};
            if (const auto copy = taggedCopy(path, folder))
                files << *copy;
            for (const QString& file : files) {
                if (opens)
                    marker.mark(QUrl::fromLocalFile(file));
                else
                    marker.unmark(QUrl::fromLocalFile(file));
            }
        }
    });
}

void ScreengrabHistory::recordingCaptured(const QString& takeFolder)
{
    if (m_environment.recordings)
        m_environment.recordings->add(takeFolder);
    m_awaitingCopy.insert(QDir::cleanPath(takeFolder));
}

void ScreengrabHistory::stopAwaitingCopy(const QString& takeFolder)
{
    m_awaitingCopy.remove(QDir::cleanPath(takeFolder));
}

ScreengrabHistory::FolderCopy ScreengrabHistory::copyInBackground(const QString& takeFolder)
{
    // The folder is asked for here, on the main thread; the worker touches nothing but files.
    const QString folder = m_environment.copies->folder();
    foundation::FileManager* files = &m_environment.copies->fileManager();
    const QString key = QDir::cleanPath(takeFolder);
    ++m_copying[key];
    FolderCopy copied = QtConcurrent::run(QThreadPool::globalInstance(), [takeFolder, folder, files] {
        // One copy at a time: takes kept together share the disk in turn, and two copies of one
        // take take their numbers one after the other.
        static std::mutex oneAtATime;
        const std::lock_guard lock(oneAtATime);
        return ScreengrabCopies::copyInto(takeFolder, folder, *files);
    });
    const std::weak_ptr<bool> alive = m_alive;
    return copied.then(QCoreApplication::instance(), [this, alive, key](std::optional<QString> copy) {
        if (!alive.expired()) {
            if (const auto left = m_copying.find(key); left != m_copying.end() && --*left <= 0)
                m_copying.erase(left);
        }
        return copy;
    });
}

ScreengrabHistory::FolderCopy ScreengrabHistory::storeCapture(const QString& takeFolder)
{
    if (m_environment.recordings)
        m_environment.recordings->add(takeFolder);
    if (!m_environment.copies)
        return QtFuture::makeReadyFuture(std::optional<QString>());
    return copyInBackground(takeFolder);
}

std::optional<ScreengrabHistory::FolderCopy> ScreengrabHistory::copyReviewedRecording(const RecordingReviewOutcome& outcome)
{
    using Kind = RecordingReviewOutcome::Kind;
    const bool wasAwaiting = m_awaitingCopy.remove(QDir::cleanPath(outcome.takeFolder));
    if (outcome.kind != Kind::saved && outcome.kind != Kind::copied && outcome.kind != Kind::saveFailed)
        return std::nullopt;
    if (!wasAwaiting || !m_environment.copies)
        return std::nullopt;
    return copyInBackground(outcome.takeFolder);
}

std::optional<ScreengrabHistory::ReviewMessage>
ScreengrabHistory::reviewOutcomeMessage(const RecordingReviewOutcome& outcome, const std::optional<QString>& copy)
{
    using Kind = RecordingReviewOutcome::Kind;
    switch (outcome.kind) {
    case Kind::saved:
        if (copy)
            return ReviewMessage{QStringLiteral("Recording saved to ") +
                                     ScreengrabCopies::folderDisplayName(QFileInfo(*copy).path()),
                                 false};
        return ReviewMessage{QStringLiteral("Recording saved"), false};
    case Kind::copied:
        return ReviewMessage{QStringLiteral("Recording copied"), false};
    case Kind::saveFailed:
        switch (outcome.failure.value_or(RecordingReviewFailure::copyFailed)) {
        case RecordingReviewFailure::recordingMissing:
            return ReviewMessage{QStringLiteral("Couldn’t save the recording: it was moved or deleted."), true};
        case RecordingReviewFailure::diskFull:
            return ReviewMessage{QStringLiteral("Couldn’t save the recording: the disk is full."), true};
        case RecordingReviewFailure::metadataFailed:
            return ReviewMessage{QStringLiteral("Couldn’t save the recording: its folder can’t be written to."), true};
        case RecordingReviewFailure::copyFailed:
            return ReviewMessage{QStringLiteral("Couldn’t copy the recording."), true};
        case RecordingReviewFailure::deleteFailed:
            return ReviewMessage{QStringLiteral("Couldn’t delete the recording."), true};
        case RecordingReviewFailure::trashFailed:
            return ReviewMessage{QStringLiteral("Couldn’t move the recording to the Trash."), true};
        case RecordingReviewFailure::invalidRepository:
            return ReviewMessage{QStringLiteral("Type the repository as owner/name, like octo-org/website."), true};
        }
        break;
    case Kind::discarded:
    case Kind::closed:
    case Kind::movedToTrash:
        break;
    }
    return std::nullopt;
}

void ScreengrabHistory::announceReviewOutcome(
    const RecordingReviewOutcome& outcome, bool quietOnSuccess,
    const std::function<std::optional<ReviewMessage>(const RecordingReviewOutcome&)>& message)
{
    if (m_environment.recordings)
        m_environment.recordings->apply(outcome);
    std::optional<FolderCopy> copying = copyReviewedRecording(outcome);
    if (!copying) {
        showReviewNotice(outcome, std::nullopt, quietOnSuccess, message);
        return;
    }
    const std::weak_ptr<bool> alive = m_alive;
    copying->then(QCoreApplication::instance(),
                  [this, alive, outcome, quietOnSuccess, message](const std::optional<QString>& copy) {
                      if (!alive.expired())
                          showReviewNotice(outcome, copy, quietOnSuccess, message);
                  });
}

void ScreengrabHistory::showReviewNotice(
    const RecordingReviewOutcome& outcome, const std::optional<QString>& copy, bool quietOnSuccess,
    const std::function<std::optional<ReviewMessage>(const RecordingReviewOutcome&)>& message)
{
    std::optional<ReviewMessage> notice = message ? message(outcome) : std::nullopt;
    if (!notice)
        notice = reviewOutcomeMessage(outcome, copy);
    if (!notice || (!notice->isWarning && quietOnSuccess) || !m_environment.notices)
        return;
    if (notice->isWarning)
        m_environment.notices->notify(notice->text, QStringLiteral("exclamationmark.triangle.fill"),
                                      platform::systemColor(platform::SystemColor::orange, true));
    else
        m_environment.notices->notify(notice->text, QStringLiteral("checkmark.circle.fill"),
                                      app::NotchNoticePresenting::noticeGreen());
}

} // namespace vl::screengrabs
