// One instance per profile, and quitting a program whose main thread is stuck, with the real
// executable. A start that cannot tell whether another instance runs (no descriptors left, no
// runtime folder of the user's own) says so and does not run; starts that see different runtime
// folders find each other through the profile's lock. A stuck main thread (stopped alone through
// ptrace, its other threads running on) still ends on SIGTERM within the deadline, at once on a
// second one, and on a later start's --quit.
#include "app/x11/desktop_test.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <optional>

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vl::test {
namespace {

class InstanceX11Test : public DesktopTest {
protected:
    void prepare() override { writeSettings({}); }

    // Runs a second start in `startEnvironment` (through the shell, with `limits` before it)
    // and waits for it to end; its exit code, or -1 when it did not end.
    int secondStart(const QProcessEnvironment& startEnvironment, const QStringList& arguments = {},
                    const QString& limits = {})
    {
        QProcess start;
        start.setProcessEnvironment(startEnvironment);
        QString command = QStringLiteral("exec \"$0\"");
        for (int i = 0; i < arguments.size(); ++i)
            command += QStringLiteral(" \"$%1\"").arg(i + 1);
        if (!limits.isEmpty())
            command = limits + QStringLiteral("; ") + command;
        start.start(QStringLiteral("/bin/sh"),
                    QStringList{QStringLiteral("-c"), command, QStringLiteral(VL_VELLUMET_EXECUTABLE)} + arguments);
        if (!start.waitForFinished(kTimeoutMs)) {
            start.kill();
            start.waitForFinished();
            return -1;
        }
        secondErrors = QString::fromUtf8(start.readAllStandardError());
        return start.exitStatus() == QProcess::NormalExit ? start.exitCode() : -1;
    }

    // Stops the program's main thread alone, as a main thread stuck in a call would be: its other
    // threads run on, and a signal sent to the process goes to one of them.
    bool stopMainThread()
    {
        const pid_t pid = pid_t(application.processId());
        if (::ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) != 0 || ::ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) != 0)
            return false;
        int status = 0;
        return ::waitpid(pid, &status, __WALL) == pid && WIFSTOPPED(status);
    }

    // Whether a SIGTERM sent to the program still waits for a thread to take it (the process's
    // shared pending signals, as the kernel lists them); none when the status cannot be read.
    std::optional<bool> sigtermPending() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(application.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return std::nullopt;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("ShdPnd:"))
                continue;
            bool ok = false;
            const qulonglong pending = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok ? std::optional<bool>((pending >> (SIGTERM - 1)) & 1) : std::nullopt;
        }
        return std::nullopt;
    }

    // Whether the program has ended within `ms`.
    bool endsWithin(int ms) { return application.waitForFinished(ms); }

    QString secondErrors;
};

TEST_F(InstanceX11Test, AStartThatCannotTellWhetherOneRunsSaysSoAndDoesNotRun)
{
    startApplication();
    // Without a descriptor for the socket beside the lock's (a hand-over opens nothing else before
    // them): neither handed over nor run beside. Five leaves the loader the one it needs for each
    // library it opens, whatever one descriptor the test runner leaves open.
    EXPECT_EQ(secondStart(environment, {}, QStringLiteral("ulimit -n 5")), 1) << secondErrors.toStdString();
    EXPECT_TRUE(secondErrors.contains(QStringLiteral("cannot tell whether Vellumet already runs"))) << secondErrors.toStdString();
    EXPECT_EQ(application.state(), QProcess::Running);
}

TEST_F(InstanceX11Test, AStartWithoutARuntimeFolderOfItsOwnDoesNotRun)
{
    // No $XDG_RUNTIME_DIR, and the fallback's name in the temporary folder taken first: by
    // another user when the test may give it away, else as a folder everybody may enter.
    const QString temporary = home.filePath(QStringLiteral("tmp"));
    const QString taken = temporary + QStringLiteral("/runtime-") + QString::number(::getuid());
    ASSERT_TRUE(QDir().mkpath(taken));
    const QByteArray encoded = QFile::encodeName(taken);
    ASSERT_EQ(::chmod(encoded.constData(), 0777), 0);
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(encoded.constData(), 65534, 65534), 0);
    }
    QProcessEnvironment start = environment;
    start.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    start.insert(QStringLiteral("TMPDIR"), temporary);
    EXPECT_EQ(secondStart(start), 1);
    EXPECT_TRUE(secondErrors.contains(QStringLiteral("cannot tell whether Vellumet already runs"))) << secondErrors.toStdString();
    EXPECT_TRUE(QDir(taken).isEmpty()) << "the start used a folder another user may own";
}

TEST_F(InstanceX11Test, AStartThatSeesAnotherRuntimeFolderHandsOverToTheRunningOne)
{
    startApplication();
    QProcessEnvironment start = environment;
    start.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    start.insert(QStringLiteral("TMPDIR"), home.filePath(QStringLiteral("tmp")));
    QDir().mkpath(home.filePath(QStringLiteral("tmp")));
    // It hands over (and ends) rather than becoming a second instance on the profile.
    EXPECT_EQ(secondStart(start, {QStringLiteral("--quit")}), 0) << secondErrors.toStdString();
    EXPECT_TRUE(endsWithin(kTimeoutMs)) << "the running instance did not get the --quit";
}

TEST_F(InstanceX11Test, AStuckMainThreadEndsOnSigtermWithinTheDeadline)
{
    startApplication();
    ASSERT_TRUE(stopMainThread()) << "ptrace: " << std::strerror(errno);
    QElapsedTimer waited;
    waited.start();
    ASSERT_EQ(::kill(pid_t(application.processId()), SIGTERM), 0);
    EXPECT_TRUE(endsWithin(9000)) << "still running after a SIGTERM left unanswered";
    EXPECT_GE(waited.elapsed(), 4000) << "the main thread was not given its time";
}

TEST_F(InstanceX11Test, AStuckMainThreadEndsAtOnceOnASecondSigterm)
{
    startApplication();
    ASSERT_TRUE(stopMainThread()) << "ptrace: " << std::strerror(errno);
    ASSERT_EQ(::kill(pid_t(application.processId()), SIGTERM), 0);
    // The second only once a thread has taken the first: one sent while the first still waits
    // merges with it, and the program sees a single SIGTERM.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sigtermPending() == false; }, kTimeoutMs))
        << "no thread of the program took the first SIGTERM";
    ASSERT_EQ(::kill(pid_t(application.processId()), SIGTERM), 0);
    EXPECT_TRUE(endsWithin(3000)) << "still running after a second SIGTERM";
}

// A --quit that the instance leaves unanswered past the start's deadline ends it; the deadline is
// made short here, where the instance is known to be stuck, instead of the half minute a busy one
// is given.
TEST_F(InstanceX11Test, AStuckMainThreadEndsOnALaterStartsQuit)
{
    startApplication();
    ASSERT_TRUE(stopMainThread()) << "ptrace: " << std::strerror(errno);
    QProcessEnvironment shortWait = environment;
    shortWait.insert(QStringLiteral("VL_HAND_OVER_DEADLINE_MS"), QStringLiteral("3000"));
    EXPECT_EQ(secondStart(shortWait, {QStringLiteral("--quit")}), 0) << secondErrors.toStdString();
    EXPECT_TRUE(endsWithin(3000)) << "still running after --quit";
}

} // namespace
} // namespace vl::test
