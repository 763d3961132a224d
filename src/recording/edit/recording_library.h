#pragma once
// The one owner of the recordings index "recordings.json": loads it once with recovery, rebuilds
// it from the take folders when it is missing or damaged, imports earlier takes on first run,
// keeps missing marks current, follows captures, reviews and deletions, and hands out posters.
// Confined to the main thread; the take folders are searched on a worker (an index missing,
// damaged or not yet imported is published once that search is over, then the launch check runs).
#include "foundation/file_manager.h"
#include "recording/edit/recording_folder.h"
#include "recording/edit/recording_index_file.h"
#include "recording/edit/recording_poster_frames.h"
#include "recording/edit/recording_review_outcome.h"
#include "recording/edit/recording_screenshot_importing.h"
#include "support/log.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>
#include <optional>

namespace vl::foundation {
struct ProductPaths;
}
namespace vl::platform {
class UserDefaults;
}
namespace vl::support {
class Clock;
template <class T>
class SharedTask;
}

namespace vl::recording {

struct RecordingLibraryEnvironment {
    QString storageFile;
    QString capturesFolder;
    QString posterFolder;
    RecordingPosterFrames::Writer posterWriter;
    // Describes a take's movies when its meta.json is missing, and checks its mixdowns.
    RecordingMovieProbe probe;
    // Makes a take's mixdown again when the program ended before it was whole.
    RecordingMixdownMaker mixDown;
    platform::UserDefaults* defaults = nullptr;
    std::weak_ptr<RecordingScreenshotImporting> screenshots;
    foundation::FileManager* files = nullptr;
    const support::Clock* clock = nullptr;

    // The product's own locations: the index in the screengrabs folder (or where the one-time move
    // left it), the takes in screengrabs/recordings, posters under the caches folder.
    static RecordingLibraryEnvironment forProduct(const foundation::ProductPaths& paths);
};

class RecordingLibrary final : public QObject {
    Q_OBJECT
public:
    enum class State { notLoaded, ready, readOnly };

    explicit RecordingLibrary(RecordingLibraryEnvironment environment, QObject* parent = nullptr);
    ~RecordingLibrary() override;

    const QList<IndexedRecording>& recordings() const { return m_recordings; }
    State state() const { return m_state; }
    const QString& capturesFolder() const { return m_env.capturesFolder; }
    const QString& storageFile() const { return m_env.storageFile; }
    // The screenshot index the first-run import moves old screenshots into.
    void setScreenshots(std::weak_ptr<RecordingScreenshotImporting> screenshots) { m_env.screenshots = std::move(screenshots); }
    const RecordingPosterFrames& posterFrames() const { return m_posterFrames; }

    void load();
    void refreshMissing();
    void add(const RecordingCapture& capture);
    void apply(const RecordingReviewOutcome& outcome);
    void remove(const QString& folder);
    QCoro::Task<std::optional<QString>> posterFrame(IndexedRecording entry);

    // Extra recordings folders stored under "screencast.recordingsFolders" (absolute paths only).
    static QStringList recordingsFolders(const platform::UserDefaults& defaults);
    static inline const QString importedKey = QStringLiteral("screencast.recordingsImported");
    static inline const QString foldersKey = QStringLiteral("screencast.recordingsFolders");

Q_SIGNALS:
    void recordingsChanged();
    void stateChanged();
    // The background check that follows a load is over (tests wait on it).
    void launchCheckFinished();

private:
    // How load() searches the take folders, on a worker: for an index rebuilt, for the first run's
    // import, for the takes an unreadable index does not list, or for those a partly read one
    // lost (then saved).
    enum class FolderSearch { rebuild, import, unindexed, unindexedAndSave };
    struct FoundScreenshot {
        QString file;
        QDateTime startedAt;
        QString pasteboardType;
        QString fingerprint;
    };
    struct FolderSearchResult {
        QList<RecordingFolder> recordings;
        QList<FoundScreenshot> screenshots;
    };
    static FolderSearchResult searchFolders(const QString& folder, const RecordingScanOptions& options, bool importing,
                                            bool readsScreenshots);
    static QList<RecordingFolder> existingFolders(const QList<RecordingFolder>& found);
    QCoro::Task<> loadFolders(FolderSearch kind, QString source, bool checksFolders, bool sweepsPosters);
    void finishLoad(const QString& source);

    bool save();
    void importEarlierRecordings(const FolderSearchResult& found);
    void addUnindexedFolders(const QList<RecordingFolder>& found);
    void addFolders(const QList<RecordingFolder>& folders);
    void sortRecordings();
    bool upsert(const QString& folder, const RecordingStructure& structure);
    QList<QUuid> idsForFolder(const QString& folder) const;
    void renewPosterFrames(const QString& folder);
    RecordingStructure structureFromCapture(const RecordingCapture& capture) const;
    std::optional<RecordingStructure> readStructure(const QString& folder) const;
    QCoro::Task<> startLaunchCheck(bool checksFolders, bool sweepsPosters);
    void addFoundFolders(const QList<RecordingFolder>& found, const QSet<QUuid>& notedIds);
    void updateRepaired(const QList<RecordingFolder>& repaired);
    void setAsideAndReplace(const QByteArray& bytes);
    void setRecordings(QList<IndexedRecording> recordings);
    void setState(State state);
    RecordingScanOptions scanOptions() const;
    // Told to stop: the library goes, or the program quits.
    bool stopped() const;
    bool imported() const;

    RecordingLibraryEnvironment m_env;
    RecordingPosterFrames m_posterFrames;
    QList<IndexedRecording> m_recordings;
    State m_state = State::notLoaded;
    bool m_setsAsideOnSave = false;
    QHash<QString, std::shared_ptr<support::SharedTask<std::optional<QString>>>> m_posterTasks;
    std::optional<QCoro::Task<>> m_launchCheck;
    // The load's search and the launch check's work on the take folders (repairs, the search):
    // told to stop when the program quits, and awaited when the library goes, so that none of it
    // still runs in the media module as the program ends.
    std::shared_ptr<std::atomic<bool>> m_going = std::make_shared<std::atomic<bool>>(false);
    QFuture<void> m_folderWork;
    support::Log m_logger{QStringLiteral("screencast")};
};

} // namespace vl::recording
