#pragma once

// The recordings library as ScreenGrabs starts it: at launch the recovery of exports that a crash
// interrupted runs on a pool thread over the captures folder and the extra recordings folders;
// once it is over the library is made, and it loads when the recording composition asks (at once,
// or as soon as the recovery is over when asked before). Nothing reads the index before the
// recovery has put every take folder back to a whole state.
//
// Main thread only.
#include "recording/edit/recording_export_files.h"
#include "recording/edit/recording_library.h"

#include <QFutureWatcher>
#include <QObject>
#include <QStringList>

#include <memory>

namespace vl::app {
struct CapabilityServices;
}
namespace vl::platform {
class EditTranscoding;
}

namespace vl::screengrabs {

class ScreengrabsRecordingsLibrary final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        recording::RecordingLibraryEnvironment library;
        // Every folder whose take folders the recovery goes through.
        QStringList recoveryFolders;
        // Used by the recovery on its thread: must be safe to call there.
        foundation::FileManager* files = nullptr;

        // The product's folders and the extra recordings folders stored in `defaults`; with a
        // transcoder, the movie probe (takes without meta.json) and the poster writer over it.
        static Environment forProduct(const foundation::ProductPaths& paths, platform::UserDefaults& defaults,
                                      std::shared_ptr<platform::EditTranscoding> transcoder);
    };

    explicit ScreengrabsRecordingsLibrary(Environment environment, QObject* parent = nullptr);
    ~ScreengrabsRecordingsLibrary() override;

    // Starts the recovery; once.
    void start();
    // Loads the library now, or once the recovery is over.
    void load();
    // The screenshot index of the first-run import, for the library made now or later.
    void setScreenshots(std::weak_ptr<recording::RecordingScreenshotImporting> screenshots);
    // None until the recovery is over.
    recording::RecordingLibrary* library() const { return m_library.get(); }
    bool isRecovered() const { return static_cast<bool>(m_library); }
    const recording::RecordingExportRecovery& recovery() const { return m_recovery; }

Q_SIGNALS:
    // The recovery is over and the library made.
    void libraryMade();

private:
    void recovered(recording::RecordingExportRecovery recovery);

    Environment m_env;
    bool m_started = false;
    bool m_loadAsked = false;
    recording::RecordingExportRecovery m_recovery;
    QFutureWatcher<recording::RecordingExportRecovery> m_watcher;
    std::unique_ptr<recording::RecordingLibrary> m_library;
};

// The library of the running program, with its recovery started.
std::shared_ptr<ScreengrabsRecordingsLibrary> startRecordingsLibrary(const app::CapabilityServices& shared);

} // namespace vl::screengrabs
