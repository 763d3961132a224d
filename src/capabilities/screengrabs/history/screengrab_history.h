#pragma once

// The one place where a new screenshot or a finished recording joins the ScreenGrabs history: the
// screenshot index, the recordings library, the clipboard history's screenshot side and the
// tagged copies in the desktop's screenshot folder. It decides whether a screenshot also goes on
// the clipboard, leaves the tagged copy, marks files to open with this program when the user
// wants that, keeps the takes whose copy waits for their review, and shows a review's notice.
//
// Main thread only, but for the re-marking pass and the copies of takes' folders, which run on
// worker threads: a take of ten minutes is gigabytes, and where the file system cannot clone a
// folder it is copied and compared byte by byte.
#include "capabilities/screengrabs/history/recording_handoff.h"
#include "capabilities/screengrabs/history/screengrab_copies.h"
#include "capabilities/screengrabs/history/screenshot_index.h"
#include "framework/open_with_vellumet.h"

#include <QDir>
#include <QFuture>
#include <QHash>
#include <QUuid>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace vl::app {
class NotchNoticePresenting;
}

namespace vl::screengrabs {

class ScreenshotService;

class ScreengrabHistory {
public:
    struct Environment {
        ScreenshotIndex* screenshots = nullptr;
        RecordingLibraryHandling* recordings = nullptr; // none: recordings are not kept
        core::ScreenshotClipboard* clipboard = nullptr;
        std::function<bool()> copiesToClipboard;
        std::optional<ScreengrabCopies> copies;        // none: no copies
        app::NotchNoticePresenting* notices = nullptr; // none: no notices
        std::function<bool()> opensWithVellumet;
        app::OpenWithVellumet marker = app::OpenWithVellumet::inert();
    };

    struct ReviewMessage {
        QString text;
        bool isWarning = false;
        friend bool operator==(const ReviewMessage&, const ReviewMessage&) = default;
    };

    explicit ScreengrabHistory(Environment environment);

    // A screenshot the desktop's tool or this program saved; true when the index took it. A file
    // from outside the history's folder that was taken before and holds another picture now
    // (written over under its name) replaces the entry it gave.
    bool addScreenshot(const QString& path, bool offerClipboard);
    // A file taken before was renamed: its entry stands for the file under the new name.
    void screenshotRenamed(const QString& from, const QString& to);
    // A file this program wrote outside the hot-key flow (an edited copy).
    std::optional<IndexedScreenshot> addCapturedScreenshot(const QString& path, ScreenshotService* service);
    // The tagged copy of one screenshot in the copies folder.
    void copyScreenshot(const QString& path, ScreenshotService* service);
    // Finishes a hot-key capture: copies, index (newest the main display's), clipboard, unskips.
    void adoptScreenshots(const QStringList& files, ScreenshotService* service, bool opensEditor,
                          const QStringList& pending, const std::function<void(const QStringList&)>& completion);
    void addScreenshots(const QStringList& files);
    // Marks (or unmarks) every indexed screenshot and its tagged copy, on a worker thread.
    QFuture<void> remark(bool opens);
    // The copy of `path` in `folder` when it carries the copy tag and the same contents.
    static std::optional<QString> taggedCopy(const QString& path, const std::optional<QString>& folder);

    // A copy of a take's folder under way on a worker thread. It gives the copy, or none when no
    // copy was made, once the main thread has taken its end in (so it finishes only while the
    // event loop runs). The program's quit waits for the shared pool it runs on.
    using FolderCopy = QFuture<std::optional<QString>>;

    void recordingCaptured(const QString& takeFolder);
    void stopAwaitingCopy(const QString& takeFolder);
    // A take kept without a review (recording was switched off, or the program quits during it):
    // listed at once, and its folder copied into the copies folder.
    FolderCopy storeCapture(const QString& takeFolder);
    // A review that kept its take (saved, copied, or a failed save) copies the take's folder into
    // the copies folder when the take was waiting for that copy; none when no copy is made.
    std::optional<FolderCopy> copyReviewedRecording(const RecordingReviewOutcome& outcome);
    // "Recording saved to <the display name of the copy's folder>", and the other outcomes' texts.
    static std::optional<ReviewMessage> reviewOutcomeMessage(const RecordingReviewOutcome& outcome,
                                                             const std::optional<QString>& copy);
    // The library takes the outcome at once. The notice names where the copy went, so it shows
    // once the copy is done; so does `message` run then (the review's own request: an agent
    // document is built inside the take's folder, which the copy takes as the review left it).
    void announceReviewOutcome(const RecordingReviewOutcome& outcome, bool quietOnSuccess,
                               const std::function<std::optional<ReviewMessage>(const RecordingReviewOutcome&)>& message);
    const QSet<QString>& awaitingCopy() const { return m_awaitingCopy; }
    // Whether the take's folder is being copied: it is in use until the copy is done.
    bool isCopying(const QString& takeFolder) const { return m_copying.contains(QDir::cleanPath(takeFolder)); }

private:
    void mark(const QString& path) const;
    std::optional<IndexedScreenshot> addIndexed(const QString& path, bool offerClipboard);
    std::optional<IndexedScreenshot> indexedById(const QUuid& id) const;
    void dropReplaced(const IndexedScreenshot& replaced);
    FolderCopy copyInBackground(const QString& takeFolder);
    void showReviewNotice(const RecordingReviewOutcome& outcome, const std::optional<QString>& copy,
                          bool quietOnSuccess,
                          const std::function<std::optional<ReviewMessage>(const RecordingReviewOutcome&)>& message);

    Environment m_environment;
    QSet<QString> m_awaitingCopy;
    // Takes whose folders are being copied, with the number of copies of each under way.
    QHash<QString, int> m_copying;
    // Copies that end after the history went find it gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Files taken in from outside the history's folder in this run, by clean path, and the entry
    // each became.
    QHash<QString, QUuid> m_intake;
};

} // namespace vl::screengrabs
