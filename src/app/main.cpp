// Process entry. In this order, on the main thread: a start while an instance runs hands its
// arguments over and ends; the application object; one instance per user session; the capability catalogue,
// registered before anything reads it; crash reporting; then the application's initialiser (the
// one-time data moves, the composition, the model, the main window and the lifecycle) and the
// event loop, which runs until the application quits.
#include <cstdlib>
#include "speech/whisper/whisper_cpp_runtime.h"
#include "app/composition/capability_table.h"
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
#include "permissions/permission_relaunch_prompt.h"
#include "platform/audio/audio_engine.h"
#include "platform/bundle_info.h"
#include "platform/desktop_session.h"
#include "platform/engines/openmp_regions.h"
#include "platform/imaging/image_decoding_budget.h"
#include "platform/ui/linux/font_configuration.h"
#include "platform/user_defaults.h"
#include "support/log.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <sys/prctl.h>

namespace {

// The exit status of a start that did not become the instance; none for the instance.
std::optional<int> exitStatusOf(vl::app::SingleInstance::Role role)
{
    using Role = vl::app::SingleInstance::Role;
    switch (role) {
    case Role::secondary:
        return 0; // the running instance took the arguments
    case Role::unresponsive:
        QTextStream(stderr) << "vellumet: the running instance does not answer\n" << Qt::flush;
        return 1;
    case Role::failed:
        QTextStream(stderr) << "vellumet: cannot tell whether Vellumet already runs; not starting\n" << Qt::flush;
        return 1;
    case Role::primary:
        break;
    }
    return std::nullopt;
}

// Writes the end of the quit's teardown in the log, with the time since the event loop was left: a
// quit that outlasts its deadline then tells which of its steps it was in.
struct QuitTeardownEnd {
    QElapsedTimer sinceEventLoop;
    ~QuitTeardownEnd()
    {
        if (sinceEventLoop.isValid())
            vl::support::Log(QStringLiteral("application"))
                .info(QStringLiteral("quit teardown finished ms=%1").arg(sinceEventLoop.elapsed()));
    }
};

} // namespace

int main(int argc, char** argv)
{
    using namespace vl;

    // The `vellumet` front execs this program for a start: the process keeps the command's name
    // for the tools that find it by name.
    ::prctl(PR_SET_NAME, "vellumet", 0, 0, 0);

    // 0. A start while an instance runs (a quit, files to open, a reopen) speaks to it before
    // anything heavy loads: no application object, no display connection, no composition.
    if (const auto handedOver = app::VellumetApplication::handOverBeforeStarting(argc, argv)) {
        if (const auto status = exitStatusOf(*handedOver))
            return *status;
    }
    if (app::InstanceMessage::ofProcess(argc, argv).asksToQuit())
        return 0; // nothing runs that could quit
    // Text recognition reads one picture at a time: its OpenMP teams would spin at their barriers
    // on a busy computer (one reading took minutes under load). Set before any thread starts and
    // before the engine that reads it is opened; a user's own setting stands. The program's own
    // OpenMP entry points run every region on the thread that enters it in any case (and link them
    // into the program, ahead of the runtime that Qt's libraries load).
    ::setenv("OMP_THREAD_LIMIT", "1", 0);
    platform::runOpenMpRegionsOnTheCallingThread();

    // Reading aloud plays through Qt Multimedia's FFmpeg backend unless the environment names one.
    platform::selectMediaBackend();

    // 1. The application object comes first, so that everything after it finds it.
    app::VellumetApplication application(argc, argv);
    if (const auto subsystem = platform::BundleInfo::main().bundleIdentifier())
        support::Log::setSubsystem(*subsystem);
    // A per-user installation's new version that twice failed to get ready gives way to the previous.
    maintenance::noteInstallationStart(platform::BundleInfo::main(), argv);
    // An instance that started in between still takes the arguments.
    if (const auto status = exitStatusOf(application.becomeInstance()))
        return *status;
    const app::InstanceMessage own = application.ownMessage();
    if (own.asksToQuit())
        return 0; // nothing runs that could quit
    // Qt's accessibility bridge connects to the session bus as the event loop starts, and waits
    // for it: where a bus is at hand, the connection is made meanwhile, beside the launch.
    std::future<void> sessionBus;
    if (platform::sessionBusIsAtHand())
        sessionBus = std::async(std::launch::async, [] { QDBusConnection::sessionBus(); });

    // 2. The catalogue, once, before anything reads it.
    core::CapabilityCatalog::registerDescriptors(app::AppComposition::capabilityDescriptors());

    // 4. Crash reporting with the bundle's destination and the user's choice.
    auto crashReporting = maintenance::makeCrashReporting(platform::BundleInfo::main(), platform::UserDefaults::standard());
    crashReporting->start(app::AppComposition::crashReportsDSN(platform::BundleInfo::main()),
                          foundation::ShellPreferences::readSendsCrashReports(platform::UserDefaults::standard()));

    // The initialiser: one-time data moves, then the composition (which runs the launch
    // preference migrations) and the model. The composition is dropped once the model exists.
    foundation::VellumetFolderMove::runIfNeeded();
    // Capabilities' older data joins their folders before any store opens them.
    app::moveCapabilityDataAtLaunch();
    // Before the model: it ends after everything the quit tears down.
    QuitTeardownEnd quitTeardownEnd;
    std::unique_ptr<app::AppModel> model;
    {
        app::AppComposition composition = app::AppComposition::live(crashReporting);
        model = app::makeModel(std::move(composition));
    }
    // (ScreenGrabs' factory reconciles the screenshot index with its folder and Clipboard History.)

    // The settings window and its views are built the first time something opens the window (or
    // a restart question needs it), not before: nothing at start shows them.
    std::unique_ptr<app::MainWindow> window;
    const auto settingsWindow = [&window, &model, &application] {
        if (!window)
            window = std::make_unique<app::MainWindow>(
                *model, [&application] { application.quitHandling().requestQuit(); }, app::MainWindowRouter::shared());
        return window.get();
    };
    // By reference: the window installs its own opener as it is built, which ends this one while
    // it runs.
    app::MainWindowRouter::shared().opener = [&settingsWindow] { settingsWindow()->open(); };
    QObject::connect(&model->permissionRelaunch(), &permissions::PermissionRelaunchPrompt::promptPermissionChanged,
                     &application, [&settingsWindow] { settingsWindow(); });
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
    quitTeardownEnd.sinceEventLoop.start();
    support::Log(QStringLiteral("application")).info(QStringLiteral("quit event loop left"));
    // The application object waits for the shared pool's workers when it goes, without an end: one
    // held in a call that never returns (a read of a file that never ends) would keep the quitting
    // process, and the instance with it, for ever. They get the quit's own deadline.
    const bool workersDone = QThreadPool::globalInstance()->waitForDone(
        int(std::chrono::milliseconds(app::VellumetApplication::unansweredQuitDeadline).count()));
    if (!workersDone)
        support::Log(QStringLiteral("application"))
            .error(QStringLiteral("quit deadline passed with workers running count=%1")
                       .arg(QThreadPool::globalInstance()->activeThreadCount()));
    // A thumbnail's decoder still at work is not waited for (it cannot be stopped, and nothing it
    // makes outlives the process), nor left under the libraries' teardown.
    const bool picturesDone = platform::ImageDecodingBudget::pictureWorkEndedForQuit();
    if (!picturesDone)
        support::Log(QStringLiteral("application")).info(QStringLiteral("quit with picture decoding running"));
    // Nothing draws text from here on: Qt's font database finds an empty configuration to free
    // instead of loading fontconfig's whole one for that.
    platform::releaseFontConfigurationAtExit();
    support::Log(QStringLiteral("application"))
        .info(QStringLiteral("quit teardown begins ms=%1").arg(quitTeardownEnd.sinceEventLoop.elapsed()));
    QTextStream(stdout) << "vellumet: quit\n" << Qt::flush;
    // An installed update runs in place of this process, with the same arguments.
    maintenance::UpdateRelaunch::execIfRequested(argv);
    if (!workersDone || !picturesDone)
        std::_Exit(status);
    return status;
}
