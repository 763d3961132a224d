#include "capabilities/coach/composition/shortcut_coach_composition.h"

#include "capabilities/coach/detection/chrome/chrome_action_adapter.h"
#include "capabilities/coach/detection/chrome/system_chrome_runtime_state_reader.h"
#include "capabilities/coach/detection/click_target_probe.h"
#include "capabilities/coach/detection/finder_trash_monitor.h"
#include "capabilities/coach/detection/manual_action_detector.h"
#include "capabilities/coach/shortcut_coach_module.h"

#include "foundation/product_paths.h"
#include "foundation/shell_preferences.h"
#include "platform/accessibility/simulated_accessibility.h"
#include "platform/input/pointer_event_monitor.h"
#include "platform/workspace/workspace.h"
#include "support/clock.h"

#include <QGuiApplication>
#include <QWindow>

#include <QFileInfo>

#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

namespace vl::coach {

namespace {

constexpr qint64 kHistoryCapacity = 1000;

// What the detection queue may know of the running applications: a copy the main thread takes at
// every press and release, since the workspace itself is confined to the main thread.
class ApplicationDirectory {
public:
    void refresh(platform::Workspace* workspace)
    {
        if (!workspace)
            return;
        std::unordered_map<qint32, platform::RunningApplication> applications;
        for (const platform::RunningApplication& application : workspace->runningApplications())
            applications.emplace(qint32(application.pid), application);
        const std::optional<platform::RunningApplication> front = workspace->frontmostApplication();
        std::lock_guard lock(m_mutex);
        m_applications = std::move(applications);
        m_frontmost = front ? std::optional(qint32(front->pid)) : std::nullopt;
    }
    std::optional<platform::RunningApplication> application(qint32 pid) const
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_applications.find(pid);
        return found == m_applications.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<qint32> frontmost() const
    {
        std::lock_guard lock(m_mutex);
        return m_frontmost;
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<qint32, platform::RunningApplication> m_applications;
    std::optional<qint32> m_frontmost;
};

std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// The version of the Debian package that installed an executable ("156.0.8078.149" of
// "156.0.8078.149-1~deb12u1"), asked of dpkg once per executable. The accessibility interface
// reports no useful version for browsers.
class PackageVersions : public std::enable_shared_from_this<PackageVersions> {
public:
    // Asks for a running browser's version on a thread of its own as soon as the browser runs:
    // `dpkg -S` reads every package's file list, which took 6-38 s on two busy cores, and the
    // press that asked first would wait that long on the detection queue, and every press after it.
    void lookUpAhead(const QString& executable)
    {
        if (executable.isEmpty())
            return;
        {
            std::lock_guard lock(m_aheadMutex);
            if (!m_askedAhead.insert(executable).second)
                return;
        }
        // The lookup holds the cache's lock: a press that needs the version meanwhile waits for
        // this answer instead of asking dpkg once more.
        std::thread([self = shared_from_this(), executable] { self->versionOf(executable); }).detach();
    }

    std::optional<QString> versionOf(const QString& executable)
    {
        if (executable.isEmpty())
            return std::nullopt;
        std::lock_guard lock(m_mutex);
        const auto cached = m_versions.find(executable);
        if (cached != m_versions.end())
            return cached->second;
        std::optional<QString> version;
        const QString resolved = QFileInfo(executable).canonicalFilePath();
        if (const auto owner = firstLine({QStringLiteral("dpkg"), QStringLiteral("-S"), resolved})) {
            const QString package = owner->section(u':', 0, 0).trimmed();
            if (const auto full = firstLine({QStringLiteral("dpkg-query"), QStringLiteral("-W"),
                                             QStringLiteral("-f=${Version}"), package})) {
                QString upstream = full->section(u'-', 0, 0);
                if (upstream.contains(u':'))
                    upstream = upstream.section(u':', 1);
                if (!upstream.isEmpty())
                    version = upstream;
            }
        }
        m_versions.emplace(executable, version);
        return version;
    }

private:
    // The first line a command prints; the arguments are quoted for the shell one by one.
    static std::optional<QString> firstLine(const QStringList& command)
    {
        QStringList quoted;
        for (QString part : command)
            quoted << QLatin1Char('\'') + part.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
        const QByteArray line = (quoted.join(QLatin1Char(' ')) + QStringLiteral(" 2>/dev/null")).toLocal8Bit();
        FILE* pipe = ::popen(line.constData(), "r");
        if (!pipe)
            return std::nullopt;
        char buffer[512] = {};
        const bool read = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
        ::pclose(pipe);
        if (!read)
            return std::nullopt;
        return QString::fromLocal8Bit(buffer).trimmed();
    }

    std::mutex m_mutex;
    std::map<QString, std::optional<QString>> m_versions;
    std::mutex m_aheadMutex;
    std::set<QString> m_askedAhead;
};

// The browsers among the running applications, whose versions are then looked up ahead.
void lookUpBrowserVersionsAhead(const platform::Workspace& workspace, PackageVersions& versions)
{
    for (const platform::RunningApplication& application : workspace.runningApplications()) {
        if (!application.bundleIdentifier.isEmpty()
            && ChromeActionAdapter::bundleIdentifiers().contains(application.bundleIdentifier))
            versions.lookUpAhead(application.executablePath);
    }
}

// The program's own windows that let clicks through (the coach hint beside the notch).
QSet<quint64> clickThroughWindows()
{
    QSet<quint64> windows;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->flags().testFlag(Qt::WindowTransparentForInput))
            windows.insert(quint64(window->winId()));
    }
    return windows;
}

} // namespace

std::shared_ptr<ShortcutCoachModule> makeShortcutCoachModule(ShortcutCoachServices services)
{
    auto directory = std::make_shared<ApplicationDirectory>();
    std::shared_ptr<platform::AccessibilityInterface> accessibility =
        services.accessibility ? services.accessibility : std::make_shared<platform::SimulatedAccessibility>();
    const foundation::AccessibilityClient client =
        foundation::AccessibilityClient::forShortcutCoach(accessibility, services.bundleIdentifier);
    const ManualActionDetector::Execution execution =
        ManualActionDetector::Execution::onQueue(client.queue(), *services.scheduler);

    auto windowControl = shortcuts::StandardWindowControlMonitor::create(
        client,
        [directory](qint32 pid) -> std::optional<shortcuts::RunningApplicationState> {
            const auto application = directory->application(pid);
            if (!application)
                return std::nullopt;
            return shortcuts::RunningApplicationState{nonEmpty(application->bundleIdentifier),
                                                      nonEmpty(application->name),
                                                      directory->frontmost() == pid};
        },
        execution, nonEmpty(services.bundleIdentifier));
    auto versions = std::make_shared<PackageVersions>();
    if (services.workspace) {
        // Only while the coach is on: the list of running applications reads every process of the
        // user on the main thread (a quarter of a second and more on a busy computer), and a coach
        // that is off, made for its settings page, would otherwise pay that at every window that
        // comes or goes, holding up the keys typed meanwhile.
        const auto lookUpWhileOn = [workspace = QPointer<platform::Workspace>(services.workspace),
                                    shell = QPointer<foundation::ShellPreferences>(services.shell), versions] {
            if (workspace && shell && shell->storedEnabledCapabilities().contains(core::Capability::keyboardShortcutter))
                lookUpBrowserVersionsAhead(*workspace, *versions);
        };
        // Browsers already running are looked up once the event loop runs, after the start (no
        // child process runs while the program starts), or once the coach is turned on.
        QTimer::singleShot(0, services.workspace, lookUpWhileOn);
        QObject::connect(services.workspace, &platform::Workspace::runningApplicationsChanged, services.workspace,
                         lookUpWhileOn);
        if (services.shell)
            QObject::connect(services.shell, &foundation::ShellPreferences::storedEnabledCapabilitiesChanged,
                             services.workspace, lookUpWhileOn);
    }
    auto snapshotter = std::make_shared<foundation::AccessibilitySnapshotter>(
        client, [directory, versions](qint32 pid) -> std::optional<foundation::SnapshotApplication> {
            const auto application = directory->application(pid);
            if (!application)
                return std::nullopt;
            const std::optional<QString> bundle = nonEmpty(application->bundleIdentifier);
            // Browsers are the one place the coach uses a version: the package's.
            const bool browser = bundle && ChromeActionAdapter::bundleIdentifiers().contains(*bundle);
            return foundation::SnapshotApplication{bundle,
                                                   browser ? versions->versionOf(application->executablePath)
                                                           : std::nullopt,
                                                   nonEmpty(application->name)};
        });
    auto probe = std::make_shared<WindowListClickTargetProbe>(qint32(QCoreApplication::applicationPid()),
                                                              services.windows,
                                                              [directory] { return directory->frontmost(); });
    auto chrome = std::make_shared<SystemChromeRuntimeStateReader>(
        client, [directory, versions](qint32 pid) -> std::optional<QString> {
            const auto application = directory->application(pid);
            return application ? versions->versionOf(application->executablePath) : std::nullopt;
        });
    auto pipeline = std::make_shared<DetectionPipeline>(client, windowControl, probe, snapshotter, chrome);
    if (services.fileManager) {
        pipeline->setFinderTrashMonitor(FinderTrashMonitor::create(
            client, services.fileManager,
            shortcuts::StandardWindowControlMonitor::Execution::onQueue(client.queue(), *services.scheduler)));
    }

    std::unique_ptr<platform::PointerEventMonitoring> monitor;
    if (services.inputBackend)
        monitor = std::make_unique<platform::PointerEventMonitor>(*services.inputBackend, true);
    else
        monitor = std::make_unique<platform::InertPointerEventMonitor>();
    std::shared_ptr<DetectorPermissionProviding> permissions =
        std::make_shared<SystemDetectorPermissions>(services.permissions, services.accessibilityEnabled);
    auto detector = ManualActionDetector::create(
        {std::move(monitor), std::move(permissions), std::move(pipeline), execution, services.clock,
         [directory, workspace = QPointer<platform::Workspace>(services.workspace)] {
             directory->refresh(workspace.data());
             return clickThroughWindows();
         }});

    const JSONEventPersistence::Location location =
        services.historyLocation.value_or(JSONEventPersistence::location(foundation::ProductPaths::current()));
    auto history = std::make_shared<ShortcutCoachHistory>(std::make_shared<JSONEventPersistence>(location),
                                                          kHistoryCapacity);

    ShortcutCoachModule::Environment environment;
    environment.detector = detector;
    environment.history = history;
    environment.isOn = [shell = services.shell] {
        return shell && shell->storedEnabledCapabilities().contains(core::Capability::keyboardShortcutter);
    };
    environment.coachTips = services.coachTips;
    environment.settingsPage = services.settingsPage;
    environment.accessibilityEnabled = services.accessibilityEnabled;
    return std::make_shared<ShortcutCoachModule>(std::move(environment));
}

} // namespace vl::coach
