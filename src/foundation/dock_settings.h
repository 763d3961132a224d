#pragma once

// The Dock's preferences: Boolean values in the Dock's preferences domain, and restarting the
// Dock so that it reads them again. The application shell keeps the "appswitcher-all-displays"
// preference there.
//
// On Linux the domain is a domain of the program's own user defaults ("com.apple.dock") that
// whoever honours these settings reads live, and no Dock process exists: without a process
// control, restartDock() has nothing to do and succeeds.
#include "platform/workspace/running_application.h"

#include <QList>
#include <QString>

#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace vl::platform {
class UserDefaults;
class Workspace;
} // namespace vl::platform

namespace vl::foundation {

class DockSettingsError : public std::exception {
public:
    enum class Case {
        unsynchronized, // writing the preferences back failed
        dockNotRunning, // no Dock process was found
    };

    explicit DockSettingsError(Case errorCase);
    Case errorCase() const { return m_case; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    Case m_case;
    std::string m_what;
};

constexpr std::array<DockSettingsError::Case, 2> allCasesOf(DockSettingsError::Case)
{
    return {DockSettingsError::Case::unsynchronized, DockSettingsError::Case::dockNotRunning};
}
QString toString(DockSettingsError::Case errorCase);

// Held by reference by its users.
class DockSettings {
public:
    virtual ~DockSettings();
    // The key's Boolean; none when absent or when it holds something that is no Boolean.
    virtual std::optional<bool> readValue(const QString& key) = 0;
    // None removes the key. Throws DockSettingsError(unsynchronized) when the domain cannot be
    // written; the value stays set in memory then.
    virtual void writeBool(std::optional<bool> value, const QString& key) = 0;
    // Throws DockSettingsError(dockNotRunning), or std::system_error with the POSIX error of the
    // first refused signal.
    virtual void restartDock() = 0;
};

// Finding and signalling the Dock's processes.
class DockProcessControl {
public:
    virtual ~DockProcessControl();
    // The processes of the application with that bundle identifier, in the workspace's order.
    virtual QList<platform::ProcessId> processes(const QString& bundleIdentifier) = 0;
    // Sends SIGTERM. None on success, else the errno the call left (which may be 0).
    virtual std::optional<int> terminate(platform::ProcessId pid) = 0;
};

// Over the workspace's running applications and kill(2).
class WorkspaceDockProcessControl final : public DockProcessControl {
public:
    explicit WorkspaceDockProcessControl(platform::Workspace& workspace);
    QList<platform::ProcessId> processes(const QString& bundleIdentifier) override;
    std::optional<int> terminate(platform::ProcessId pid) override;

private:
    platform::Workspace& m_workspace;
};

class SystemDockSettings final : public DockSettings {
public:
    // The shared user-defaults domain of that name, no process control (Linux).
    explicit SystemDockSettings(QString domain);
    // `store` must outlive this object; a null `processes` makes restartDock() a success that
    // does nothing.
    SystemDockSettings(QString domain, platform::UserDefaults& store,
                       std::shared_ptr<DockProcessControl> processes = nullptr);

    QString domain() const { return m_domain; }

    std::optional<bool> readValue(const QString& key) override;
    void writeBool(std::optional<bool> value, const QString& key) override;
    void restartDock() override;

private:
    QString m_domain;
    platform::UserDefaults& m_store;
    std::shared_ptr<DockProcessControl> m_processes;
};

} // namespace vl::foundation
