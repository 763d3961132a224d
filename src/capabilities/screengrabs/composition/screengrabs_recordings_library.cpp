#include "capabilities/screengrabs/composition/screengrabs_recordings_library.h"

#include "foundation/product_paths.h"
#include "framework/capability_services.h"
#include "platform/media/edit_transcoding.h"
#include "platform/media/media_engine.h"
#include "platform/user_defaults.h"
#include "recording/edit/recording_export_files.h"
#include "recording/edit/recording_folder.h"
#include "recording/edit/recording_poster_frames.h"
#include "settings/plugins/plugin_preference_store.h"

#include <QtConcurrent/QtConcurrentRun>

namespace vl::screengrabs {

ScreengrabsRecordingsLibrary::Environment
ScreengrabsRecordingsLibrary::Environment::forProduct(const foundation::ProductPaths& paths, platform::UserDefaults& defaults,
                                                      std::shared_ptr<platform::EditTranscoding> transcoder)
{
    Environment env;
    env.library = recording::RecordingLibraryEnvironment::forProduct(paths);
    if (transcoder) {
        env.library.probe = recording::movieProbe(transcoder);
        env.library.posterWriter = recording::RecordingPosterFrames::movieWriter(transcoder);
        // A take's mixdown that a quit or a crash left unmade is made at the next start.
        env.library.mixDown = [media = platform::systemMediaSystem()](
                                  const QString& movie, const QString& mixdown, const std::function<bool()>& isCancelled) {
            media->mixDown(movie, mixdown, isCancelled);
        };
    }
    env.library.defaults = &defaults;
    env.recoveryFolders = QStringList{env.library.capturesFolder} + recording::RecordingLibrary::recordingsFolders(defaults);
    env.recoveryFolders.removeDuplicates();
    env.files = &foundation::FileManager::standard();
    return env;
}

ScreengrabsRecordingsLibrary::ScreengrabsRecordingsLibrary(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment))
{
    if (!m_env.files)
        m_env.files = &foundation::FileManager::standard();
    connect(&m_watcher, &QFutureWatcherBase::finished, this, [this] { recovered(m_watcher.result()); });
}

ScreengrabsRecordingsLibrary::~ScreengrabsRecordingsLibrary()
{
    // The recovery holds nothing of this object; it is let run to its end.
    m_watcher.disconnect(this);
}

void ScreengrabsRecordingsLibrary::start()
{
    if (m_started)
        return;
    m_started = true;
    m_watcher.setFuture(QtConcurrent::run([folders = m_env.recoveryFolders, files = m_env.files] {
        try {
            return recording::RecordingExportFiles::recoverAllInterruptedExports(folders, *files);
        } catch (const std::exception&) {
            // A take the recovery could not mend stays as it is; the library lists what it finds.
            return recording::RecordingExportRecovery{};
        }
    }));
}

void ScreengrabsRecordingsLibrary::load()
{
    if (m_library) {
        m_library->load();
        return;
    }
    m_loadAsked = true;
    start();
}

void ScreengrabsRecordingsLibrary::setScreenshots(std::weak_ptr<recording::RecordingScreenshotImporting> screenshots)
{
    m_env.library.screenshots = screenshots;
    if (m_library)
        m_library->setScreenshots(std::move(screenshots));
}

void ScreengrabsRecordingsLibrary::recovered(recording::RecordingExportRecovery recovery)
{
    m_recovery = recovery;
    if (!m_env.library.files)
        m_env.library.files = m_env.files;
    m_library = std::make_unique<recording::RecordingLibrary>(m_env.library);
    Q_EMIT libraryMade();
    if (m_loadAsked)
        m_library->load();
}

std::shared_ptr<ScreengrabsRecordingsLibrary> startRecordingsLibrary(const app::CapabilityServices& shared)
{
    platform::UserDefaults& defaults = shared.plugins ? shared.plugins->defaults() : platform::UserDefaults::standard();
    // Posters and the probe of takes without meta.json go through the media module, which opens
    // the first time one is needed, never at start.
    auto library = std::make_shared<ScreengrabsRecordingsLibrary>(ScreengrabsRecordingsLibrary::Environment::forProduct(
        foundation::ProductPaths::current(), defaults,
        shared.reachesDesktop ? platform::systemEditTranscoder() : nullptr));
    library->start();
    return library;
}

} // namespace vl::screengrabs
