// Process entry. In this order, on the main thread: the application object; one instance per
// user session (a second start hands its arguments over and ends); the capability catalogue,
// registered before anything reads it; crash reporting; then the application's initialiser (the
// one-time data moves, the composition, the model, the main window and the lifecycle) and the
// event loop, which runs until the application quits.
#include "speech/whisper/whisper_cpp_runtime.h"
#include "app/composition/app_composition.h"
#include "app/composition/app_lifecycle.h"
#include "app/composition/app_model.h"
#include "app/composition/app_model_builder.h"
#include "app/composition/application.h"
#include "app/windows/main_window.h"
#include "app/windows/main_window_router.h"
#include "app/install/move_to_applications.h"
#include "app/windows/opened_files_router.h"

#include "core/capability_catalog.h"
#include "foundation/shell_preferences.h"
#include "foundation/vellumet_folder_move.h"
#include "maintenance/feed_update_engine.h"
#include "maintenance/maintenance_factory.h"
#include "platform/audio/linux/media_audio_player.h"
#include "platform/bundle_info.h"
#include "platform/user_defaults.h"
#include "support/log.h"
#include "capabilities/screengrabs/history/screengrabs_history_move.h"

#include <QTextStream>
#include <QTimer>

int main(int argc, char** argv)
{
    using namespace vl;

    // Reading aloud plays through Qt Multimedia's FFmpeg backend unless the environment names one.
    platform::MediaAudioPlayer::selectMediaBackend();

    // 1. The application object comes first, so that everything after it finds it.
    app::VellumetApplication application(argc, argv);
    if (const auto subsystem = platform::BundleInfo::main().bundleIdentifier())
        support::Log::setSubsystem(*subsystem);
    // A per-user installation's new version that twice failed to get ready gives way to the previous.
    maintenance::noteInstallationStart(platform::BundleInfo::main(), argv);
    switch (application.becomeInstance()) {
    case app::SingleInstance::Role::secondary:
        return 0; // the running instance took the arguments
    case app::SingleInstance::Role::unresponsive:
        QTextStream(stderr) << "vellumet: the running instance does not answer\n" << Qt::flush;
        return 1;
    case app::SingleInstance::Role::failed:
        QTextStream(stderr) << "vellumet: cannot tell whether Vellumet already runs; not starting\n" << Qt::flush;
        return 1;
    case app::SingleInstance::Role::primary:
        break;
    }
    const app::InstanceMessage own = application.ownMessage();
    if (own.asksToQuit())
        return 0; // nothing runs that could quit

    // 2. The catalogue, once, before anything reads it.
    core::CapabilityCatalog::registerDescriptors(app::AppComposition::capabilityDescriptors());

    // 4. Crash reporting with the bundle's destination and the user's choice.
    auto crashReporting = maintenance::makeCrashReporting(platform::BundleInfo::main(), platform::UserDefaults::standard());
    crashReporting->start(app::AppComposition::crashReportsDSN(platform::BundleInfo::main()),
                          foundation::ShellPreferences::readSendsCrashReports(platform::UserDefaults::standard()));

    // The initialiser: one-time data moves, then the composition (which runs the launch
    // preference migrations) and the model. The composition is dropped once the model exists.
    foundation::VellumetFolderMove::runIfNeeded();
    // Older screen captures join ScreenGrabs' folders before any store opens them.
    screengrabs::ScreengrabsHistoryMove::runAtLaunch(foundation::FileRoots::current(), platform::UserDefaults::standard());
    std::unique_ptr<app::AppModel> model;
    {
        app::AppComposition composition = app::AppComposition::live(crashReporting);
        model = app::makeModel(std::move(composition));
    }
    // (ScreenGrabs' factory reconciles the screenshot index with its folder and Clipboard History.)

    app::MainWindow window(*model, [&application] { application.quitHandling().requestQuit(); },
                           app::MainWindowRouter::shared());
    // Before the launch finishes: a copy running from outside the applications folders offers to
    // move itself there (an installed package never needs to).
    app::ApplicationsMovePrompt::offerIfNeeded(true);
    app::AppLifecycle lifecycle(*model, &app::AppLifecycle::installShell);
    lifecycle.observe(application);

    // Files given to the first start wait until the shell is installed.
    app::OpenedFilesRouter::shared().open(own.files());

    QObject::connect(&application, &QCoreApplication::aboutToQuit, [] {
        // The whisper.cpp models are freed within their time budget before anything else.
        speech::WhisperCppLiveRuntimes::shared().releaseAllForQuit();
        platform::UserDefaults::standard().synchronize();
    });
    // After the launch step, which the lifecycle posted first.
    QTimer::singleShot(0, &application, [] {
        maintenance::confirmInstallationReady(platform::BundleInfo::main());
        QTextStream(stdout) << "vellumet: ready\n" << Qt::flush;
    });

    const int status = application.exec();
    QTextStream(stdout) << "vellumet: quit\n" << Qt::flush;
    // An installed update runs in place of this process, with the same arguments.
    maintenance::UpdateRelaunch::execIfRequested(argv);
    return status;
}
