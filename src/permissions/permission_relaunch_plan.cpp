#include "permissions/permission_relaunch_plan.h"

#include "support/precondition.h"

#include <QCoreApplication>
#include <QProcess>

namespace vl::permissions {

const QString PermissionRelaunchPlan::shell = QStringLiteral("/bin/sh");
const QString PermissionRelaunchPlan::shellName = QStringLiteral("vellumet-relaunch");
// "$1" is the old process; after the shift "$@" is the program and its arguments, so nothing of
// them is ever parsed as shell text.
const QString PermissionRelaunchPlan::script = QStringLiteral("attempts=0\n"
                                                              "while kill -0 \"$1\" 2>/dev/null; do\n"
                                                              "  attempts=$((attempts + 1))\n"
                                                              "  [ \"$attempts\" -ge 150 ] && exit 1\n"
                                                              "  sleep 0.1\n"
                                                              "done\n"
                                                              "shift; exec \"$@\"");

PermissionRelaunchPlan PermissionRelaunchPlan::make(qint64 processId, const QString& program,
                                                    const QStringList& programArguments)
{
    VL_PRECONDITION(processId > 0, "the relaunch waits for a real process");
    VL_PRECONDITION(!program.isEmpty(), "the relaunch needs a program to start");
    PermissionRelaunchPlan plan;
    plan.executable = shell;
    plan.arguments = QStringList{QStringLiteral("-c"), script, shellName, QString::number(processId), program};
    plan.arguments += programArguments;
    return plan;
}

PermissionRelaunchPlan PermissionRelaunchPlan::current()
{
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return make(QCoreApplication::applicationPid(), QCoreApplication::applicationFilePath(), arguments);
}

void PermissionRelaunchPlan::launch() const
{
    QProcess process;
    process.setProgram(executable);
    process.setArguments(arguments);
    // The child outlives this process; its output goes nowhere.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached())
        throw PermissionRelaunchError("the relaunch shell could not be started");
}

} // namespace vl::permissions
