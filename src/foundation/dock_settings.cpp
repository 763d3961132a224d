#include "foundation/dock_settings.h"

#include "platform/user_defaults.h"
#include "platform/workspace/workspace.h"

#include <cerrno>
#include <csignal>
#include <system_error>

#include <signal.h>

namespace vl::foundation {

DockSettingsError::DockSettingsError(Case errorCase)
    : m_case(errorCase)
    , m_what("dock settings error: " + toString(errorCase).toStdString())
{
}

QString toString(DockSettingsError::Case errorCase)
{
    switch (errorCase) {
    case DockSettingsError::Case::unsynchronized:
        return QStringLiteral("unsynchronized");
    case DockSettingsError::Case::dockNotRunning:
        return QStringLiteral("dockNotRunning");
    }
    return {};
}

DockSettings::~DockSettings() = default;
DockProcessControl::~DockProcessControl() = default;

WorkspaceDockProcessControl::WorkspaceDockProcessControl(platform::Workspace& workspace)
    : m_workspace(workspace)
{
}

QList<platform::ProcessId> WorkspaceDockProcessControl::processes(const QString& bundleIdentifier)
{
    QList<platform::ProcessId> pids;
    for (const auto& application : m_workspace.runningApplicationsWithBundleIdentifier(bundleIdentifier)) {
        // A window that does not name its process has pid 0, and kill(0) would signal our own
        // process group: such an entry is no process to signal.
        if (application.pid > 0)
            pids.append(application.pid);
    }
    return pids;
}

std::optional<int> WorkspaceDockProcessControl::terminate(platform::ProcessId pid)
{
    if (pid <= 0)
        return EINVAL;
    errno = 0;
    if (::kill(static_cast<pid_t>(pid), SIGTERM) == 0)
        return std::nullopt;
    return errno;
}

SystemDockSettings::SystemDockSettings(QString domain)
    : SystemDockSettings(domain, platform::UserDefaults::domain(domain))
{
}

SystemDockSettings::SystemDockSettings(QString domain, platform::UserDefaults& store,
                                       std::shared_ptr<DockProcessControl> processes)
    : m_domain(std::move(domain))
    , m_store(store)
    , m_processes(std::move(processes))
{
}

std::optional<bool> SystemDockSettings::readValue(const QString& key)
{
    // A write that failed earlier gets another chance before the value is read; the outcome
    // does not change what is read.
    m_store.synchronize();
    return m_store.strictBool(key);
}

void SystemDockSettings::writeBool(std::optional<bool> value, const QString& key)
{
    m_store.setOrRemove(key, value ? std::optional<platform::DefaultsValue>(*value) : std::nullopt);
    if (!m_store.synchronize())
        throw DockSettingsError(DockSettingsError::Case::unsynchronized);
}

void SystemDockSettings::restartDock()
{
    if (!m_processes)
        return;
    const QList<platform::ProcessId> pids = m_processes->processes(m_domain);
    if (pids.isEmpty())
        throw DockSettingsError(DockSettingsError::Case::dockNotRunning);
    for (const platform::ProcessId pid : pids) {
        if (const auto error = m_processes->terminate(pid)) {
            // A call that failed without a usable code still failed: report it as refused.
            const int code = *error > 0 ? *error : EPERM;
            throw std::system_error(code, std::generic_category(), "kill");
        }
    }
}

} // namespace vl::foundation
