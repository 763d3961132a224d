#include "app/install/move_to_applications_steps.h"

#include "platform/installation/application_installation.h"
#include "support/precondition.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace vl::app {

using platform::ApplicationInstallation;

namespace {

QString cleanedPath(const QString& path)
{
    return QDir::cleanPath(path);
}

QString parentFolderOf(const QString& path)
{
    return QFileInfo(cleanedPath(path)).path();
}

QString lastComponent(const QString& path)
{
    return QFileInfo(cleanedPath(path)).fileName();
}

// A path as one single-quoted shell word.
QString shellQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool isSleepDuration(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    return number.match(text).hasMatch();
}

} // namespace

QString toString(ApplicationsMoveOutcome outcome)
{
    switch (outcome) {
    case ApplicationsMoveOutcome::moved: return QStringLiteral("moved");
    case ApplicationsMoveOutcome::stillOpen: return QStringLiteral("stillOpen");
    case ApplicationsMoveOutcome::couldNotMove: return QStringLiteral("couldNotMove");
    case ApplicationsMoveOutcome::relaunchFailed: return QStringLiteral("relaunchFailed");
    }
    return QString();
}

// ---- relaunch -----------------------------------------------------------------------------------

QString ApplicationsMoveRelaunchPlan::script(const QString& openTool, const QString& diskImageTool, const Timing& timing)
{
    VL_PRECONDITION(timing.processChecks > 0 && timing.detachTries > 0, "the relaunch script needs positive counts");
    VL_PRECONDITION(isSleepDuration(timing.checkInterval) && isSleepDuration(timing.detachPause),
                    "the relaunch script's pauses are plain numbers of seconds");
    return QStringLiteral("n=0\n"
                          "while kill -0 \"$1\" 2>/dev/null; do\n"
                          "  n=$((n + 1))\n"
                          "  if [ \"$n\" -ge %1 ]; then exit 1; fi\n"
                          "  sleep %2\n"
                          "done\n"
                          "%3 \"$2\"\n"
                          "if [ -z \"$3\" ]; then exit 0; fi\n"
                          "i=0\n"
                          "while [ \"$i\" -lt %4 ]; do\n"
                          "  if %5 detach \"$3\" -quiet; then exit 0; fi\n"
                          "  sleep %6\n"
                          "  i=$((i + 1))\n"
                          "done\n"
                          "exit 0\n")
        .arg(timing.processChecks)
        .arg(timing.checkInterval, shellQuoted(openTool))
        .arg(timing.detachTries)
        .arg(shellQuoted(diskImageTool), timing.detachPause);
}

ApplicationsMoveRelaunchPlan ApplicationsMoveRelaunchPlan::make(qint64 processIdentifier, const QString& application,
                                                                const std::optional<QString>& mountPoint,
                                                                const QString& openTool, const QString& diskImageTool,
                                                                const Timing& timing)
{
    return {QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), script(openTool, diskImageTool, timing), QStringLiteral("vellumet-move"),
             QString::number(processIdentifier), application, mountPoint.value_or(QString())}};
}

// ---- installer ------------------------------------------------------------------------------------

ApplicationsInstaller::ApplicationsInstaller(ApplicationInstallation& files)
    : m_files(files)
{
}

QString ApplicationsInstaller::stage(const ApplicationsMovePlan& plan, const QString& destination)
{
    if (!m_files.makeFolder(parentFolderOf(destination)))
        throw ApplicationsMoveSteps::Failure("cannot create the destination's folder");
    const auto folder = m_files.makeItemReplacementFolder(destination);
    if (!folder)
        throw ApplicationsMoveSteps::Failure("no replacement folder for the destination");
    const QString staged = QDir(*folder).filePath(lastComponent(destination));
    if (!m_files.copyItem(plan.source, staged)) {
        m_files.removeItem(*folder);
        throw ApplicationsMoveSteps::Failure("cannot copy the application");
    }
    m_files.removeQuarantine(staged);
    return staged;
}

void ApplicationsInstaller::discard(const QString& item)
{
    m_files.removeItem(item);
    m_files.removeEmptyFolder(parentFolderOf(item));
}

void ApplicationsInstaller::swap(const QString& staged, const QString& destination)
{
    const QString staging = parentFolderOf(staged);
    if (m_files.itemExists(destination)) {
        const QString previous = QDir(staging).filePath(QStringLiteral("Previous ") + lastComponent(destination));
        if (!m_files.moveItem(destination, previous))
            throw ApplicationsMoveSteps::Failure("cannot move the installed copy away");
        if (!m_files.moveItem(staged, destination)) {
            // Never leave the destination empty: the old copy goes back, or at least beside it.
            if (!m_files.moveItem(previous, destination))
                setAside(previous, destination);
            throw ApplicationsMoveSteps::Failure("cannot move the new copy into place");
        }
        if (!m_files.moveToTrash(previous))
            setAside(previous, destination);
    } else if (!m_files.moveItem(staged, destination)) {
        throw ApplicationsMoveSteps::Failure("cannot move the new copy into place");
    }
    m_files.removeEmptyFolder(staging);
}

void ApplicationsInstaller::setAside(const QString& item, const QString& destination)
{
    const QString folder = parentFolderOf(destination);
    const QString name = QFileInfo(lastComponent(destination)).completeBaseName();
    for (int attempt = 1; attempt <= 20; ++attempt) {
        const QString suffix = attempt == 1 ? QStringLiteral(" (previous).app")
                                            : QStringLiteral(" (previous ") + QString::number(attempt) + QStringLiteral(").app");
        const QString candidate = QDir(folder).filePath(name + suffix);
        if (!m_files.itemExists(candidate) && m_files.moveItem(item, candidate))
            return;
    }
}

// ---- steps --------------------------------------------------------------------------------------

ApplicationsMoveOutcome ApplicationsMoveSteps::run(const ApplicationsMovePlan& plan, const QString& runningVersion,
                                                   bool trashesDiskImage, const ApplicationsMoveSteps& steps)
{
    if (!plan.destination)
        return ApplicationsMoveOutcome::couldNotMove;
    const QString destination = *plan.destination;
    const bool installs = plan.action.kind == ApplicationsMovePlan::Action::Kind::install;
    if (installs) {
        QString staged;
        try {
            staged = steps.stage(plan, destination);
        } catch (const std::exception&) {
            return ApplicationsMoveOutcome::couldNotMove;
        }
        try {
            steps.quitInstalledCopy(destination);
        } catch (const std::exception&) {
            steps.discard(staged);
            return ApplicationsMoveOutcome::stillOpen;
        }
        steps.waitForUpdater();
        const auto build = steps.installedBuild(destination);
        if (build && !ApplicationsMovePlan::isOlder(*build, runningVersion)) {
            // The update installation put an equal or newer build there meanwhile: keep it.
            steps.discard(staged);
        } else {
            try {
                steps.swap(staged, destination);
            } catch (const std::exception&) {
                steps.discard(staged);
                return ApplicationsMoveOutcome::couldNotMove;
            }
        }
    }
    try {
        steps.startHelper(destination,
                          plan.diskImage ? std::optional<QString>(plan.diskImage->mountPoint) : std::nullopt);
    } catch (const std::exception&) {
        return ApplicationsMoveOutcome::relaunchFailed;
    }
    if (trashesDiskImage && plan.diskImage)
        steps.trash(plan.diskImage->imageFile);
    if (installs && plan.trashesSource)
        steps.trash(plan.source);
    return ApplicationsMoveOutcome::moved;
}

QString ApplicationsMoveSteps::updaterJobLabel(const QString& bundleIdentifier)
{
    return bundleIdentifier + QStringLiteral("-updater");
}

bool ApplicationsMoveSteps::showsRunningJob(bool launched, int exitStatus, const QByteArray& output)
{
    if (!launched || exitStatus != 0)
        return false;
    for (const QByteArray& line : output.split('\n')) {
        if (line.isEmpty())
            continue;
        if (QString::fromUtf8(line).startsWith(QStringLiteral("\tpid = ")))
            return true;
    }
    return false;
}

ApplicationsMoveSteps ApplicationsMoveSteps::live(ApplicationInstallation& installation,
                                                  const ApplicationsMoveRelaunchPlan::Timing& timing)
{
    auto installer = std::make_shared<ApplicationsInstaller>(installation);
    ApplicationInstallation* system = &installation;
    ApplicationsMoveSteps steps;
    steps.stage = [installer](const ApplicationsMovePlan& plan, const QString& destination) {
        return installer->stage(plan, destination);
    };
    steps.discard = [installer](const QString& item) { installer->discard(item); };
    steps.quitInstalledCopy = [system](const QString& destination) {
        // Only the copy at the destination: copies elsewhere (this process among them) stay.
        std::vector<qint64> quitting;
        for (const auto& copy : system->runningCopies(system->bundleIdentifier())) {
            if (cleanedPath(copy.bundlePath) == cleanedPath(destination))
                quitting.push_back(copy.processIdentifier);
        }
        if (quitting.empty())
            return;
        for (qint64 pid : quitting)
            system->requestTermination(pid);
        const auto start = system->elapsed();
        auto anyRunning = [&] {
            return std::any_of(quitting.begin(), quitting.end(), [&](qint64 pid) { return system->isRunning(pid); });
        };
        while (anyRunning() && system->elapsed() - start < quitTimeout)
            system->pumpEvents(waitSlice);
        if (anyRunning())
            throw StillOpen();
    };
    steps.waitForUpdater = [system] {
        const QString job = QStringLiteral("gui/") + QString::number(system->userIdentifier()) + QLatin1Char('/')
            + updaterJobLabel(system->bundleIdentifier());
        auto running = [&] {
            const auto result = system->run(QStringLiteral("/bin/launchctl"), {QStringLiteral("print"), job});
            return showsRunningJob(result.launched, result.exitStatus, result.standardOutput);
        };
        const auto start = system->elapsed();
        while (running() && system->elapsed() - start < updaterTimeout)
            system->pumpEvents(waitSlice);
    };
    steps.installedBuild = [system](const QString& bundle) -> std::optional<QString> {
        if (!system->itemExists(bundle))
            return std::nullopt;
        return ApplicationsMovePlan::bundleVersion(system->bundleInformation(bundle));
    };
    steps.swap = [installer](const QString& staged, const QString& destination) { installer->swap(staged, destination); };
    steps.startHelper = [system, timing](const QString& application, const std::optional<QString>& mountPoint) {
        const auto plan = ApplicationsMoveRelaunchPlan::make(system->processIdentifier(), application, mountPoint,
                                                             system->openTool(), system->diskImageTool(), timing);
        if (!system->startDetached(plan.executable, plan.arguments))
            throw Failure("the relaunch process did not start");
    };
    steps.trash = [system](const QString& item) { system->moveToTrash(item); };
    return steps;
}

} // namespace vl::app
