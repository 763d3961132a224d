#pragma once

// Carrying out an accepted move into Applications: stage a copy next to the destination, quit an
// installed copy that is running, wait for a running update installation, check whether the
// installed copy meanwhile became at least as new, swap the copies, start the relaunch process
// that reopens the installed copy once this process has ended (and detaches the disk image), and
// move the leftovers to the Trash.
//
// The operations are a record of replaceable functions so that the sequence runs against
// substitutes; live() builds them over an ApplicationInstallation. Synchronous, main thread.
#include "app/install/move_to_applications_plan.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace vl::platform {
class ApplicationInstallation;
}

namespace vl::app {

// The result of a run; the raw value is also the exit status of the process that ran it.
enum class ApplicationsMoveOutcome : quint8 { moved = 0, stillOpen = 1, couldNotMove = 2, relaunchFailed = 3 };

QString toString(ApplicationsMoveOutcome outcome);

// How long the relaunch script waits for this process (checks × interval, in seconds), and how
// often and how far apart it tries to detach the disk image. Tests shorten them.
struct ApplicationsMoveRelaunchTiming {
    int processChecks = 150;
    QString checkInterval = QStringLiteral("0.1");
    int detachTries = 5;
    QString detachPause = QStringLiteral("1");
};

// The detached shell process that reopens the installed copy after this process ended.
struct ApplicationsMoveRelaunchPlan {
    using Timing = ApplicationsMoveRelaunchTiming;

    QString executable;
    QStringList arguments;

    friend bool operator==(const ApplicationsMoveRelaunchPlan&, const ApplicationsMoveRelaunchPlan&) = default;

    // The script, run as `sh -c <script> vellumet-move <pid> <application> <mount point or "">`:
    // waits while the process lives (exit 1 after the last check, without opening anything),
    // opens the application with `openTool`, and with a mount point tries to detach it with
    // `diskImageTool detach <mount point> -quiet`. The paths travel as arguments, never inside
    // the script text.
    static QString script(const QString& openTool, const QString& diskImageTool, const Timing& timing);
    static ApplicationsMoveRelaunchPlan make(qint64 processIdentifier, const QString& application,
                                             const std::optional<QString>& mountPoint, const QString& openTool,
                                             const QString& diskImageTool, const Timing& timing = {});
};

// The live file steps: staging, discarding and swapping bundles, and setting an old copy aside.
class ApplicationsInstaller {
public:
    explicit ApplicationsInstaller(platform::ApplicationInstallation& files);

    // A copy of the source in a new replacement folder on the destination's volume, under the
    // destination's name, without quarantine. Throws ApplicationsMoveSteps::Failure.
    QString stage(const ApplicationsMovePlan& plan, const QString& destination);
    // Removes the item, then its folder when empty; failures ignored.
    void discard(const QString& item);
    // Puts the staged copy at the destination; the previous copy goes to the Trash (or aside).
    // On failure the previous copy is back at the destination (or aside). Throws
    // ApplicationsMoveSteps::Failure.
    void swap(const QString& staged, const QString& destination);
    // Moves an old copy beside the destination as "<name> (previous).app", "<name> (previous
    // 2).app", ... up to 20 tries; left where it is after that.
    void setAside(const QString& item, const QString& destination);

private:
    platform::ApplicationInstallation& m_files;
};

struct ApplicationsMoveSteps {
    struct Failure : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    // The installed copy did not quit.
    struct StillOpen : std::runtime_error {
        StillOpen()
            : std::runtime_error("the installed copy is still open")
        {
        }
    };

    std::function<QString(const ApplicationsMovePlan& plan, const QString& destination)> stage;
    std::function<void(const QString& item)> discard;
    std::function<void(const QString& destination)> quitInstalledCopy;
    std::function<void()> waitForUpdater;
    std::function<std::optional<QString>(const QString& bundle)> installedBuild;
    std::function<void(const QString& staged, const QString& destination)> swap;
    std::function<void(const QString& application, const std::optional<QString>& mountPoint)> startHelper;
    std::function<void(const QString& item)> trash;

    static ApplicationsMoveOutcome run(const ApplicationsMovePlan& plan, const QString& runningVersion,
                                       bool trashesDiskImage, const ApplicationsMoveSteps& steps);

    // How long the live steps wait for a quitting copy and for the update installation.
    static constexpr std::chrono::milliseconds quitTimeout{30'000};
    static constexpr std::chrono::milliseconds updaterTimeout{60'000};
    static constexpr std::chrono::milliseconds waitSlice{200};

    // The job label of the software-update installation for an application.
    static QString updaterJobLabel(const QString& bundleIdentifier);
    // Whether the job-listing tool's answer shows the job with a running process: launched, exit
    // status 0, and a line (line feeds, empty lines dropped) that begins with a tab and "pid = ".
    static bool showsRunningJob(bool launched, int exitStatus, const QByteArray& output);

    static ApplicationsMoveSteps live(platform::ApplicationInstallation& installation,
                                      const ApplicationsMoveRelaunchPlan::Timing& timing = {});
};

} // namespace vl::app
