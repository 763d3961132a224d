// The relaunch for real: the waiting shell starts the new program only once the old process has
// exited, and gives the program its arguments untouched.
#include "permissions/permission_relaunch_plan.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using vl::permissions::PermissionRelaunchPlan;

namespace {

constexpr int kTimeoutMs = 15000;

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(PermissionRelaunchPlanProcessTest, TheNewProcessStartsOnlyAfterTheOldOneHasExited)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString marker = scratch.filePath(QStringLiteral("started"));

    // The "old instance": a process that runs until it is ended.
    QProcess old;
    old.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec sleep 60")});
    ASSERT_TRUE(old.waitForStarted(kTimeoutMs));
    const qint64 oldPid = old.processId();

    // The "new instance" writes down whether the old one was still alive when it started, and
    // the arguments it received.
    const QString probe = QStringLiteral("if kill -0 %1 2>/dev/null; then state=alive; else state=gone; fi; "
                                         "printf '%s|%s|%s' \"$state\" \"$1\" \"$2\" > \"$3\"")
                              .arg(oldPid);
    const PermissionRelaunchPlan plan = PermissionRelaunchPlan::make(
        oldPid, QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), probe, QStringLiteral("probe"), QStringLiteral("two words"), QStringLiteral("$HOME;x"), marker});
    plan.launch();

    // The shell keeps waiting while the old process lives.
    EXPECT_FALSE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 600));

    old.terminate();
    ASSERT_TRUE(old.waitForFinished(kTimeoutMs)); // reaped, so no zombie answers kill -0
    ASSERT_TRUE(QTest::qWaitFor([&] { return !readAll(marker).isEmpty(); }, kTimeoutMs)) << "never relaunched";
    EXPECT_EQ(readAll(marker), QStringLiteral("gone|two words|$HOME;x"));
}

TEST(PermissionRelaunchPlanProcessTest, AProgramThatCannotBeStartedIsReported)
{
    PermissionRelaunchPlan plan = PermissionRelaunchPlan::make(1, QStringLiteral("/bin/true"));
    plan.executable = QStringLiteral("/nonexistent/shell");
    EXPECT_THROW(plan.launch(), vl::permissions::PermissionRelaunchError);
}

} // namespace
