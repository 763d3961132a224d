// The `vellumet` command is a front: a start while an instance runs is handed over by the front
// alone, with nothing of the program loaded (a copy of the front without the program beside it
// does it), and any other start becomes the program in the same process. An instance that ended
// leaves its lock and socket file behind; they are no instance.
#include "app/x11/desktop_test.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vl::test {
namespace {

class FrontX11Test : public DesktopTest {
protected:
    void prepare() override { writeSettings({}); }

    // Runs `executable` with `arguments` in the program's environment and waits for it to end; its
    // exit code, or -1 when it did not end. Its error output lands in `commandErrors`.
    int run(const QString& executable, const QStringList& arguments)
    {
        QProcess command;
        command.setProcessEnvironment(environment);
        command.start(executable, arguments);
        if (!command.waitForFinished(kTimeoutMs)) {
            command.kill();
            command.waitForFinished();
            return -1;
        }
        commandErrors = QString::fromUtf8(command.readAllStandardError());
        return command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1;
    }

    // A copy of the front in a folder of its own: the program is not beside it.
    QString loneFront()
    {
        const QString folder = home.filePath(QStringLiteral("lone"));
        QDir().mkpath(folder);
        const QString front = folder + QStringLiteral("/vellumet");
        if (!QFileInfo::exists(front))
            QFile::copy(QStringLiteral(VL_VELLUMET_EXECUTABLE), front);
        return front;
    }

    // The socket the program listens on for this profile.
    QString programSocket() const
    {
        const QByteArray profile = home.filePath(QStringLiteral("config/Vellumet")).toUtf8();
        const QString hash = QString::fromLatin1(QCryptographicHash::hash(profile, QCryptographicHash::Sha256).toHex().left(16));
        return home.filePath(QStringLiteral("run/vellumet-%1-%2").arg(::getuid()).arg(hash));
    }

    bool ended() { return application.waitForFinished(kTimeoutMs) && application.exitCode() == 0; }

    QString commandErrors;
};

TEST_F(FrontX11Test, AStartWhileAnInstanceRunsIsHandedOverWithoutTheProgram)
{
    startApplication();
    const QString front = loneFront();
    // A reopen brings up the panel of the running instance.
    EXPECT_EQ(run(front, {}), 0) << commandErrors.toStdString();
    EXPECT_TRUE(waitUntil([&] { return panelHasKeyboard(); })) << "the reopen did not reach the instance";
    EXPECT_EQ(application.state(), QProcess::Running);
    EXPECT_EQ(run(front, {QStringLiteral("--quit")}), 0) << commandErrors.toStdString();
    EXPECT_TRUE(ended()) << "the running instance did not get the --quit";

    // Nothing runs now: a --quit still needs no program, but a start does, and says so.
    EXPECT_EQ(run(front, {QStringLiteral("--quit")}), 0) << commandErrors.toStdString();
    EXPECT_EQ(run(front, {}), 127);
    EXPECT_TRUE(commandErrors.contains(QStringLiteral("vellumet: cannot start"))) << commandErrors.toStdString();
}

TEST_F(FrontX11Test, AStartWithNothingRunningBecomesTheProgramInItsOwnProcess)
{
    startApplication();
    const QString pid = QString::number(application.processId());
    // The process the test started is the program now, with the name it was started by.
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(),
              QFileInfo(QStringLiteral(VL_VELLUMET_EXECUTABLE)).absolutePath() + QStringLiteral("/vellumet-app"));
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
    ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
    EXPECT_EQ(commandLine.readAll().split('\0').front(), QByteArray(VL_VELLUMET_EXECUTABLE));

    EXPECT_EQ(run(QStringLiteral(VL_VELLUMET_EXECUTABLE), {QStringLiteral("--quit")}), 0) << commandErrors.toStdString();
    EXPECT_TRUE(ended());
}

TEST_F(FrontX11Test, WhatAnEndedInstanceLeftIsNoInstance)
{
    // The lock naming the socket, and the socket file, with nobody holding the one or listening on
    // the other.
    const QString socket = programSocket();
    const QByteArray encoded = QFile::encodeName(socket);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(encoded.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(listener);
    const int early = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_NE(::connect(early, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(early);
    QFile lock(home.filePath(QStringLiteral("config/Vellumet/instance.lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(encoded + '\n');
    lock.close();
    struct stat left {};
    ASSERT_EQ(::lstat(encoded.constData(), &left), 0);
    ASSERT_TRUE(S_ISSOCK(left.st_mode));

    // A --quit finds nothing to quit and touches nothing; a start takes the socket's place.
    EXPECT_EQ(run(loneFront(), {QStringLiteral("--quit")}), 0) << commandErrors.toStdString();
    struct stat after {};
    ASSERT_EQ(::lstat(encoded.constData(), &after), 0);
    EXPECT_EQ(after.st_ino, left.st_ino);
    startApplication();
    // The program listens there now (the left socket refused every connection).
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ::close(client);
    EXPECT_EQ(run(loneFront(), {QStringLiteral("--quit")}), 0) << commandErrors.toStdString();
    EXPECT_TRUE(ended());
}

} // namespace
} // namespace vl::test
