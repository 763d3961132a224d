#pragma once

// The child process that starts the program again once this process has exited: a shell that
// polls every 0.1 second whether the old process still exists, gives up with status 1 after 150
// checks (about 15 seconds, for example when quitting was cancelled), and otherwise replaces
// itself with the program and its arguments.
//
// The shell is "/bin/sh" with the arguments "-c", the script, "vellumet-relaunch" (the shell's own
// name), the process identifier in decimal, the executable's path and then the program's original
// arguments. Nothing is interpolated into the script: the values travel as positional parameters.
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace vl::permissions {

class PermissionRelaunchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PermissionRelaunchPlan {
    QString executable;  // "/bin/sh"
    QStringList arguments;

    friend bool operator==(const PermissionRelaunchPlan&, const PermissionRelaunchPlan&) = default;

    static const QString shell;      // "/bin/sh"
    static const QString script;     // the seven-line wait-then-exec script
    static const QString shellName;  // "vellumet-relaunch"

    // Waits for `processId`, then runs `program` with `programArguments`.
    // Precondition: a positive process identifier and a non-empty program path.
    static PermissionRelaunchPlan make(qint64 processId, const QString& program,
                                       const QStringList& programArguments = {});
    // This process: QCoreApplication's process identifier, executable path and arguments
    // (without the program name).
    static PermissionRelaunchPlan current();

    // Starts the plan as a detached child that outlives this process, not waited for, output not
    // captured. Throws PermissionRelaunchError when the child cannot be started.
    void launch() const;
};

} // namespace vl::permissions
