// The application object's parts: one instance per session with the hand-over of a second
// start's files, the messages between instances, and quitting with its one confirmation, sheets
// and the session manager's question.
#include "app/composition/application.h"
#include "app/composition/capability_table.h"
#include "app/updates/update_snapshot.h"

#include "core/capability_catalog.h"
#include "front/instance_hand_over.h"

#include "common/test_support.h"
#include "support/log.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using vl::app::InstanceMessage;
using vl::app::QuitHandling;
using vl::app::SingleInstance;

namespace vl::test {
namespace {

// The running instance lives on a thread of its own, as it lives in a process of its own: a
// second start waits for its answer and must not wait on the thread that would give it.
class Primary {
public:
    explicit Primary(const QString& serverName)
    {
        m_thread.start();
        m_instance = new SingleInstance(serverName, &m_scheduler);
        m_instance->moveToThread(&m_thread);
        QObject::connect(m_instance, &SingleInstance::messageReceived, &m_receiver,
                         [this](const InstanceMessage& message) { received.append(message); });
        run([this] { role = m_instance->claim({}); });
    }
    ~Primary()
    {
        m_instance->deleteLater();
        m_thread.quit();
        m_thread.wait();
    }

    // Runs `work` on the instance's thread and waits for it.
    void run(const std::function<void()>& work)
    {
        QMetaObject::invokeMethod(m_instance, work, Qt::BlockingQueuedConnection);
    }
    int clientCount()
    {
        int count = 0;
        run([&] { count = m_instance->clientCount(); });
        return count;
    }
    void advance(std::chrono::milliseconds duration)
    {
        run([&] { m_scheduler.advance(duration); });
    }

    SingleInstance::Role role = SingleInstance::Role::failed;
    QList<InstanceMessage> received;

private:
    QThread m_thread;
    support::ManualScheduler m_scheduler;
    SingleInstance* m_instance = nullptr;
    QObject m_receiver;
};

// A raw client of the socket: what a careless or hostile local program would do with it.
class RawClient {
public:
    enum class Connect { now, later };

    // `later`: the socket is made now and connects on connectNow(), which needs no new descriptor.
    explicit RawClient(const QString& path, Connect when = Connect::now)
        : m_path(path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval timeout{5, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        if (when == Connect::now)
            connectNow();
    }
    bool connectNow()
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(m_path);
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        return connected;
    }
    ~RawClient() { ::close(m_fd); }

    bool send(const QByteArray& bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t count = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (count <= 0)
                return false;
            sent += count;
        }
        return true;
    }
    // True when the instance closed the connection (bounded by the receive timeout).
    bool waitForClosed()
    {
        char buffer[256];
        for (;;) {
            const ssize_t count = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (count == 0 || (count < 0 && errno == ECONNRESET))
                return true;
            if (count < 0)
                return false;
        }
    }
    bool isOpen() const
    {
        char byte = 0;
        const ssize_t count = ::recv(m_fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
        return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

    bool connected = false;

private:
    QString m_path;
    int m_fd = -1;
};

// Takes every free descriptor below the highest one open now and lowers this process's limit to
// just above it, so that no new descriptor can be made (accept fails with EMFILE) until one of
// those open now is closed or the limit is restored.
class DescriptorShortage {
public:
    DescriptorShortage()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        int highest = -1;
        if (DIR* folder = ::opendir("/proc/self/fd")) {
            const int own = ::dirfd(folder);
            while (const dirent* entry = ::readdir(folder)) {
                const int fd = std::atoi(entry->d_name);
                if (entry->d_name[0] != '.' && fd != own)
                    highest = std::max(highest, fd);
            }
            ::closedir(folder);
        }
        if (highest < 0)
            return;
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            if (fd > highest) {
                ::close(fd);
                break;
            }
            m_fillers.push_back(fd);
        }
        rlimit lowered = m_saved;
        lowered.rlim_cur = rlim_t(highest + 1);
        active = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorShortage() { restore(); }
    DescriptorShortage(const DescriptorShortage&) = delete;
    DescriptorShortage& operator=(const DescriptorShortage&) = delete;

    void restore()
    {
        if (active)
            ::setrlimit(RLIMIT_NOFILE, &m_saved);
        active = false;
        for (int fd : m_fillers)
            ::close(fd);
        m_fillers.clear();
    }

    bool active = false;

private:
    rlimit m_saved{};
    std::vector<int> m_fillers;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    QString serverName() const { return folder.filePath(QStringLiteral("instance.sock")); }
    bool waitForMessages(const Primary& primary, qsizetype count)
    {
        return waitUntil([&] { return primary.received.size() >= count; });
    }
    QTemporaryDir folder;
};

TEST_F(SingleInstanceTest, ASecondStartHandsItsFilesToTheRunningInstanceAndDoesNotBecomeOne)
{
    Primary first(serverName());
    ASSERT_EQ(first.role, SingleInstance::Role::primary);

    SingleInstance second(serverName());
    const InstanceMessage message{{QStringLiteral("shot.png"), QStringLiteral("/data/notes.txt")},
                                  QStringLiteral("/home/user/Pictures")};
    EXPECT_EQ(second.claim(message), SingleInstance::Role::secondary);

    ASSERT_TRUE(waitForMessages(first, 1));
    const InstanceMessage got = first.received.front();
    EXPECT_EQ(got, message);
    EXPECT_EQ(got.files(), (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/user/Pictures/shot.png")),
                                       QUrl::fromLocalFile(QStringLiteral("/data/notes.txt"))}));
}

TEST_F(SingleInstanceTest, TwoStartsInARowAreBothHandedOverInOrder)
{
    Primary first(serverName());
    ASSERT_EQ(first.role, SingleInstance::Role::primary);

    EXPECT_EQ(SingleInstance(serverName()).claim({{QStringLiteral("a.txt")}, QStringLiteral("/x")}),
              SingleInstance::Role::secondary);
    EXPECT_EQ(SingleInstance(serverName()).claim({{QStringLiteral("--quit")}, QStringLiteral("/x")}),
              SingleInstance::Role::secondary);

    ASSERT_TRUE(waitForMessages(first, 2));
    EXPECT_EQ(first.received.at(0).arguments, QStringList{QStringLiteral("a.txt")});
    EXPECT_TRUE(first.received.at(1).asksToQuit());
}

TEST_F(SingleInstanceTest, ASocketLeftByAnInstanceThatEndedIsReplaced)
{
    QFile stale(serverName());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    {
        SingleInstance instance(serverName());
        EXPECT_EQ(instance.claim({}), SingleInstance::Role::primary);
    }
    // An instance that ended (its lock released with it) leaves its socket; the next start
    // takes its place rather than waiting on it.
    ASSERT_TRUE(QFileInfo::exists(serverName()));
    SingleInstance next(serverName());
    EXPECT_EQ(next.claim({}, 200), SingleInstance::Role::primary);
}

TEST_F(SingleInstanceTest, AStoppedInstanceIsNeitherReplacedNorRunBeside)
{
    // What a stopped (SIGSTOP) instance looks like from outside: it holds its lock and its
    // socket, and accepts nothing.
    const int lock = ::open(QFile::encodeName(serverName() + QStringLiteral(".lock")).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(serverName());
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    struct stat before {};
    ASSERT_EQ(::stat(encoded.constData(), &before), 0);

    vl::support::ScopedLogCapture capture;
    SingleInstance start(serverName());
    EXPECT_EQ(start.claim({{QStringLiteral("a.txt")}, QStringLiteral("/x")}, 300), SingleInstance::Role::unresponsive);
    // Again with the backlog full of waiting starts.
    EXPECT_EQ(SingleInstance(serverName()).claim({}, 300), SingleInstance::Role::unresponsive);
    EXPECT_EQ(SingleInstance(serverName()).claim({}, 300), SingleInstance::Role::unresponsive);

    struct stat after {};
    ASSERT_EQ(::stat(encoded.constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(capture.messages(QStringLiteral("application"))
                    .contains(QStringLiteral("instance hand-over failed stage=acknowledgement")));
    ::close(listener);
    ::close(lock);
}

TEST_F(SingleInstanceTest, ASocketOfAnotherUserGetsNoMessage)
{
    const int lock = ::open(QFile::encodeName(serverName() + QStringLiteral(".lock")).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(serverName());
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    if (::chown(encoded.constData(), 65534, 65534) != 0)
        GTEST_SKIP() << "this user cannot give a file away";

    SingleInstance start(serverName());
    EXPECT_EQ(start.claim({{QStringLiteral("secret.txt")}, QStringLiteral("/x")}, 300),
              SingleInstance::Role::unresponsive);
    EXPECT_LT(::accept(listener, nullptr, nullptr), 0); // nobody connected
    ::close(listener);
    ::close(lock);
}

TEST_F(SingleInstanceTest, APeerOfAnotherUserIsRefused)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "only the superuser can start a peer of another user";
    Primary first(serverName());
    ASSERT_EQ(first.role, SingleInstance::Role::primary);
    // Permissions opened up by mistake: the peer check is what remains. The folders above must
    // let the other user through too (the test run's own temporary folder is private).
    const QByteArray parent = QFile::encodeName(QFileInfo(folder.path()).path());
    struct stat parentStatus {};
    ASSERT_EQ(::stat(parent.constData(), &parentStatus), 0);
    ASSERT_EQ(::chmod(parent.constData(), (parentStatus.st_mode & 07777) | 0011), 0);
    const auto restore = qScopeGuard([&] { ::chmod(parent.constData(), parentStatus.st_mode & 07777); });
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(serverName()).constData(), 0777), 0);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(serverName());
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    const QByteArray message = InstanceMessage{{QStringLiteral("planted.txt")}, QStringLiteral("/x")}.encode();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls in the child of a threaded process.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(11);
        // A refused peer may find the connection closed before its message is out: that is a
        // refusal too, not a reason to die of SIGPIPE.
        if (::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL) != message.size())
            ::_exit(13);
        char answer[8];
        ::_exit(::read(fd, answer, sizeof answer) > 0 ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 13); // no acknowledgement: the connection was closed

    // The next message of this user is the first one the instance took.
    EXPECT_EQ(SingleInstance(serverName()).claim({{QStringLiteral("mine.txt")}, QStringLiteral("/x")}),
              SingleInstance::Role::secondary);
    ASSERT_TRUE(waitForMessages(first, 1));
    EXPECT_EQ(first.received.front().arguments, QStringList{QStringLiteral("mine.txt")});
}

TEST_F(SingleInstanceTest, AnOversizedMessageDropsItsSenderAndAFloodIsLoggedOnce)
{
    Primary first(serverName());
    ASSERT_EQ(first.role, SingleInstance::Role::primary);
    vl::support::ScopedLogCapture capture;

    RawClient endless(serverName());
    ASSERT_TRUE(endless.connected);
    // No newline ever: the instance stops reading at the cap and drops the sender.
    endless.send(QByteArray(SingleInstance::maximumMessageSize + 1, 'x'));
    EXPECT_TRUE(endless.waitForClosed());

    for (int i = 0; i < 3; ++i) {
        RawClient garbage(serverName());
        QByteArray lines;
        for (int line = 0; line < 50; ++line)
            lines += "not a message\n";
        garbage.send(lines);
        EXPECT_TRUE(garbage.waitForClosed());
    }
    EXPECT_EQ(capture.messages(QStringLiteral("application")),
              QStringList{QStringLiteral("instance message refused reason=too-large")});

    // The instance still takes a good message, and then says how many it refused meanwhile.
    EXPECT_EQ(SingleInstance(serverName()).claim({{QStringLiteral("a.txt")}, QStringLiteral("/x")}),
              SingleInstance::Role::secondary);
    ASSERT_TRUE(waitForMessages(first, 1));
    EXPECT_TRUE(capture.messages(QStringLiteral("application"))
                    .contains(QStringLiteral("instance messages refused count=3")));
}

TEST_F(SingleInstanceTest, IdleConnectionsAreDroppedAndTheirNumberIsCapped)
{
    Primary first(serverName());
    ASSERT_EQ(first.role, SingleInstance::Role::primary);

    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < SingleInstance::maximumClients + 2; ++i) {
        idle.push_back(std::make_unique<RawClient>(serverName()));
        ASSERT_TRUE(idle.back()->connected);
    }
    ASSERT_TRUE(waitUntil([&] { return !idle.at(1)->isOpen(); }));
    // The two oldest made room; the rest is held.
    EXPECT_TRUE(idle.at(0)->waitForClosed());
    EXPECT_EQ(first.clientCount(), SingleInstance::maximumClients);
    EXPECT_TRUE(idle.at(2)->isOpen());

    // A real start gets through the crowd.
    EXPECT_EQ(SingleInstance(serverName()).claim({{QStringLiteral("a.txt")}, QStringLiteral("/x")}),
              SingleInstance::Role::secondary);
    ASSERT_TRUE(waitForMessages(first, 1));

    first.advance(SingleInstance::idleTimeout - std::chrono::milliseconds(1));
    EXPECT_TRUE(idle.back()->isOpen());
    first.advance(std::chrono::milliseconds(1));
    for (std::size_t i = 2; i < idle.size(); ++i)
        EXPECT_TRUE(idle.at(i)->waitForClosed()) << i;
    EXPECT_EQ(first.clientCount(), 0);
}

// Ends a test's own process with its outcome: its failures on the error output, which the parent
// shows beside a wrong exit status.
[[noreturn]] void exitWithTheTestsOutcome()
{
    const ::testing::TestResult& result = *::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < result.total_part_count(); ++i) {
        const ::testing::TestPartResult& part = result.GetTestPartResult(i);
        if (part.failed())
            std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?", part.line_number(),
                         part.message());
    }
    std::fflush(nullptr);
    std::_Exit(result.Failed() ? 1 : 0);
}

// Runs out of descriptors with a start waiting: the instance keeps its socket, says so once, and
// takes the start once descriptors are back.
void outOfDescriptorsKeepsTheSocketAndTakesTheStartThatWaited(const QString& serverName)
{
    Primary first(serverName);
    ASSERT_EQ(first.role, SingleInstance::Role::primary);
    vl::support::ScopedLogCapture capture;
    const QString shortage = QStringLiteral("instance server short of descriptors errno=%1").arg(EMFILE);

    RawClient waiting(serverName, RawClient::Connect::later);
    {
        DescriptorShortage limit;
        ASSERT_TRUE(limit.active);
        ASSERT_TRUE(waiting.connectNow());
        // Nothing of its own to close: the instance pauses, says so once, and tries again later.
        ASSERT_TRUE(waitUntil([&] { return capture.messages(QStringLiteral("application")).contains(shortage); }));
        first.advance(std::chrono::milliseconds(200));
        EXPECT_EQ(first.clientCount(), 0);
    }
    EXPECT_TRUE(QFileInfo::exists(serverName)) << "the socket went with the descriptors";
    EXPECT_EQ(capture.messages(QStringLiteral("application")).count(shortage), 1);

    first.advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(waitUntil([&] { return first.clientCount() == 1; }))
        << "the start that waited was not taken: "
        << capture.messages(QStringLiteral("application")).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(waiting.isOpen());
    EXPECT_EQ(SingleInstance(serverName).claim({{QStringLiteral("a.txt")}, QStringLiteral("/x")}),
              SingleInstance::Role::secondary);
    ASSERT_TRUE(waitUntil([&] { return !first.received.isEmpty(); }));
    EXPECT_EQ(first.received.front().arguments, QStringList{QStringLiteral("a.txt")});
}

// A shortage of descriptors is the whole process's: in a process of its own (the test binary run
// again for this test alone), so that no thread or timer that earlier tests left behind needs a
// descriptor meanwhile. One that did would end the whole run: Qt and GLib end a process whose new
// event loop cannot get its wake-up descriptor.
TEST_F(SingleInstanceTest, AnInstanceOutOfDescriptorsKeepsItsSocketAndTakesTheStartsThatWaited)
{
    EXPECT_EXIT(
        {
            outOfDescriptorsKeepsTheSocketAndTakesTheStartThatWaited(serverName());
            exitWithTheTestsOutcome();
        },
        ::testing::ExitedWithCode(0), "");
}

// The runtime folder is one only this user owns and may enter; anything else is not used.
TEST_F(SingleInstanceTest, TheRuntimeFolderIsOnlyEverAFolderOfThisUsersAlone)
{
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTemporary = qgetenv("TMPDIR");
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("TMPDIR", savedTemporary);
    });
    const QString given = folder.filePath(QStringLiteral("given"));
    const QString temporary = folder.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    qputenv("TMPDIR", QFile::encodeName(temporary));
    const QString fallback = temporary + QStringLiteral("/runtime-") + QString::number(::getuid());
    const QByteArray givenPath = QFile::encodeName(given);

    // A private $XDG_RUNTIME_DIR is the folder.
    ASSERT_TRUE(QDir().mkpath(given));
    ASSERT_EQ(::chmod(givenPath.constData(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", givenPath);
    EXPECT_EQ(SingleInstance::runtimeFolder(), given);
    EXPECT_EQ(QFileInfo(SingleInstance::defaultServerName()).path(), given);

    // One others may enter, a link to a private one, or none: a folder made for this user alone.
    const QString link = folder.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(given, link));
    for (const QByteArray& value : {QByteArray("0755"), QFile::encodeName(link), QByteArray()}) {
        SCOPED_TRACE(value.toStdString());
        ASSERT_EQ(::chmod(givenPath.constData(), value == "0755" ? 0755 : 0700), 0);
        qputenv("XDG_RUNTIME_DIR", value == "0755" ? givenPath : value);
        EXPECT_EQ(SingleInstance::runtimeFolder(), fallback);
        struct stat status {};
        ASSERT_EQ(::lstat(QFile::encodeName(fallback).constData(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0700u);
    }

    // The fallback's name taken first, by a link or by a folder others may enter: none at all.
    qunsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(QDir(fallback).removeRecursively());
    ASSERT_TRUE(QFile::link(given, fallback));
    EXPECT_EQ(SingleInstance::runtimeFolder(), QString());
    EXPECT_EQ(SingleInstance::defaultServerName(), QString());
    ASSERT_TRUE(QFile::remove(fallback));
    ASSERT_TRUE(QDir().mkpath(fallback));
    ASSERT_EQ(::chmod(QFile::encodeName(fallback).constData(), 0777), 0);
    EXPECT_EQ(SingleInstance::runtimeFolder(), QString());
    // Without a runtime folder a start cannot tell whether an instance runs.
    EXPECT_EQ(SingleInstance(SingleInstance::defaultServerName()).claim({}), SingleInstance::Role::failed);
}

// Starts that see different runtime folders share the profile's lock, and find the running
// instance through it.
TEST_F(SingleInstanceTest, OneLockPerProfileWhateverRuntimeFolderAStartSees)
{
    const QString lock = folder.filePath(QStringLiteral("profile/instance.lock"));
    QDir().mkpath(folder.filePath(QStringLiteral("one")));
    QDir().mkpath(folder.filePath(QStringLiteral("two")));
    QThread thread;
    thread.start();
    auto* running = new SingleInstance(folder.filePath(QStringLiteral("one/vellumet.sock")));
    running->setLockPath(lock);
    running->moveToThread(&thread);
    QList<InstanceMessage> received;
    QObject receiver;
    QObject::connect(running, &SingleInstance::messageReceived, &receiver,
                     [&](const InstanceMessage& message) { received.append(message); });
    SingleInstance::Role role = SingleInstance::Role::failed;
    QMetaObject::invokeMethod(running, [&] { role = running->claim({}); }, Qt::BlockingQueuedConnection);
    ASSERT_EQ(role, SingleInstance::Role::primary);

    SingleInstance elsewhere(folder.filePath(QStringLiteral("two/vellumet.sock")));
    elsewhere.setLockPath(lock);
    EXPECT_EQ(elsewhere.claim({{QStringLiteral("a.txt")}, QStringLiteral("/x")}), SingleInstance::Role::secondary);
    EXPECT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("two/vellumet.sock"))));
    running->deleteLater();
    thread.quit();
    thread.wait();
}

TEST(InstanceMessageTest, RoundTripsAndRefusesWhatIsNotAMessage)
{
    const InstanceMessage message{{QStringLiteral("--quit"), QStringLiteral("a b.txt")}, QStringLiteral("/tmp")};
    EXPECT_EQ(InstanceMessage::decode(message.encode()), message);
    EXPECT_TRUE(message.encode().endsWith('\n'));
    for (const char* line : {"", "not json", "[]", R"({"arguments":"a","workingDirectory":"/"})",
                             R"({"arguments":[1],"workingDirectory":"/"})", R"({"arguments":[]})"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(InstanceMessage::decode(QByteArray(line)), std::nullopt);
    }
}

TEST(InstanceMessageTest, FilesAreTheArgumentsThatNameLocalFiles)
{
    const InstanceMessage message{{QStringLiteral("-v"), QStringLiteral("../up.txt"), QStringLiteral("file:///abs/f.png"),
                                   QStringLiteral("https://example.org/x"), QStringLiteral("")},
                                  QStringLiteral("/home/user/work")};
    EXPECT_EQ(message.files(), (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/user/up.txt")),
                                            QUrl::fromLocalFile(QStringLiteral("/abs/f.png"))}));
    EXPECT_FALSE(message.isReopen());
    EXPECT_TRUE((InstanceMessage{{}, QStringLiteral("/")}).isReopen());
    EXPECT_TRUE((InstanceMessage{{QStringLiteral("-v")}, QStringLiteral("/")}).isReopen());
}

TEST(InstanceMessageTest, AMessageQuitsOpensFilesOrReopens)
{
    struct Case {
        QStringList arguments;
        const char* outcome;
    };
    const Case cases[] = {
        {{QStringLiteral("--quit")}, "quit"},
        {{QStringLiteral("--quit"), QStringLiteral("a.txt")}, "quit"},
        {{QStringLiteral("a.txt")}, "files"},
        {{}, "reopen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        QString outcome;
        QuitHandling quit([] { return QStringList(); }, nullptr, [&] { outcome = QStringLiteral("quit"); });
        vl::app::VellumetApplication::handle(
            InstanceMessage{c.arguments, QStringLiteral("/")}, quit, [&] { outcome = QStringLiteral("reopen"); },
            [&](const QList<QUrl>&) { outcome = QStringLiteral("files"); });
        EXPECT_EQ(outcome, QString::fromLatin1(c.outcome));
    }
}

// The `vellumet` front speaks the protocol without Qt: its messages, its lock and its hand-over
// must be the program's own.
TEST(FrontProtocolTest, ItsMessagesReadAsTheProgramsOwn)
{
    const std::vector<std::vector<std::string>> argumentLists = {
        {},
        {"--quit"},
        {"notes.txt", "/data/a b.png", "file:///abs/f.png"},
        {"say \"hi\"", "back\\slash", "line\nbreak\ttab", std::string("bell\x07" "and\x1f"), ""},
        {"Grüße.txt", "日本語", "📎 clip"},
    };
    for (const auto& arguments : argumentLists) {
        for (const std::string folder : {"/", "/home/user/with \"quotes\"", "/tmp/ünï"}) {
            const std::string line = vl::front::encodeMessage(arguments, folder);
            SCOPED_TRACE(line);
            ASSERT_EQ(line.back(), '\n');
            ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << "one message, one line";
            QStringList expected;
            for (const std::string& argument : arguments)
                expected.append(QString::fromStdString(argument));
            EXPECT_EQ(InstanceMessage::decode(QByteArray::fromStdString(line)),
                      (InstanceMessage{expected, QString::fromStdString(folder)}));
        }
    }
}

TEST(FrontProtocolTest, ItCleansPathsAsTheProgramDoes)
{
    for (const char* path : {"/", "//", "/a/b", "/a//b/", "/a/./b/.", "/a/b/../c", "/a/../../b", "/..", "/a/b/..",
                             "a/b", "./a", "a/../..", "../a/./b", "a//b//", "."}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(QString::fromStdString(vl::front::cleanPath(path)), QDir::cleanPath(QString::fromUtf8(path)));
    }
}

TEST(FrontProtocolTest, ItTellsUtf8FromOtherBytes)
{
    const struct {
        std::string text;
        bool utf8;
    } cases[] = {
        {"", true}, {"plain", true}, {"Grüße", true}, {"日本", true}, {"📎", true},
        {"\xc3", false},             // cut short
        {"\xc0\xaf", false},         // overlong "/"
        {"\xed\xa0\x80", false},     // a surrogate
        {"\xf4\x90\x80\x80", false}, // past Unicode
        {"\xff", false},
        {"a\x80z", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vl::front::isUtf8(c.text), c.utf8);
    }
}

// The front finds the lock the program would take, for every way the profile can be given; where it
// cannot be as sure (a relative home or configuration folder) it leaves the decision to the program.
TEST(FrontProtocolTest, ItFindsTheProfilesLockWhereTheProgramTakesIt)
{
    const char* names[] = {"VL_CONFIG_HOME", "XDG_CONFIG_HOME", "HOME"};
    std::vector<std::optional<QByteArray>> saved;
    for (const char* name : names)
        saved.push_back(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
    const auto restore = qScopeGuard([&] {
        for (size_t i = 0; i < std::size(names); ++i) {
            if (saved[i])
                qputenv(names[i], *saved[i]);
            else
                qunsetenv(names[i]);
        }
    });
    const struct {
        const char* profile; // VL_CONFIG_HOME
        const char* config;  // XDG_CONFIG_HOME
        const char* home;
        bool front; // the front decides
    } cases[] = {
        {"/srv/profiles/one", nullptr, "/home/u", true},
        {"/srv//profiles/./two/", nullptr, "/home/u", true},
        {"/srv/profiles/x/../three", "/elsewhere", "/home/u", true},
        {"relative/profile", nullptr, "/home/u", true},
        {"", "/home/u/.config-alt", "/home/u", true},
        {nullptr, "/home/u/cfg/../.config", "/home/u", true},
        {nullptr, nullptr, "/home/u", true},
        {nullptr, nullptr, "/home/u/", true},
        {nullptr, "", "/home//u", true},
        {nullptr, "relative/config", "/home/u", false},
        {nullptr, nullptr, "relative/home", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile ? c.profile : "-") + " " + (c.config ? c.config : "-") + " " + c.home);
        const std::pair<const char*, const char*> values[] = {{names[0], c.profile}, {names[1], c.config}, {names[2], c.home}};
        for (const auto& [name, value] : values) {
            if (value)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
        const auto lock = vl::front::profileLockPath();
        ASSERT_EQ(lock.has_value(), c.front);
        if (lock) {
            EXPECT_EQ(QString::fromStdString(*lock), SingleInstance::defaultLockPath());
        }
    }
}

TEST_F(SingleInstanceTest, TheFrontsHandOverReachesTheRunningInstance)
{
    Primary first(serverName());
    ASSERT_EQ(first.role, SingleInstance::Role::primary);
    const std::string socket = QFile::encodeName(serverName()).toStdString();
    std::vector<std::pair<bool, std::string>> logged;
    const auto log = [&](bool error, const std::string& line) { logged.emplace_back(error, line); };
    pid_t peer = 0;
    EXPECT_EQ(vl::front::handOver(socket, vl::front::encodeMessage({"a.txt"}, "/work"), 3000, log, &peer),
              vl::front::HandOverResult::delivered);
    EXPECT_EQ(peer, ::getpid());
    ASSERT_TRUE(waitForMessages(first, 1));
    EXPECT_EQ(first.received.front(), (InstanceMessage{{QStringLiteral("a.txt")}, QStringLiteral("/work")}));
    EXPECT_TRUE(logged.empty());

    // What the program refuses, the front's message included, is answered by a closed connection.
    EXPECT_EQ(vl::front::handOver(socket, "{\"arguments\":[1]}\n", 3000, log), vl::front::HandOverResult::unresponsive);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged.front(), std::make_pair(true, std::string("instance hand-over failed stage=acknowledgement")));
    // No socket path the kernel can take: whether an instance runs cannot be told.
    EXPECT_EQ(vl::front::handOver(std::string(200, 'x'), "{}\n", 300, log), vl::front::HandOverResult::failed);
}

class QuitHandlingTest : public ::testing::Test {
protected:
    QuitHandling handling()
    {
        return QuitHandling(
            [this] { return reasons; },
            [this](const QStringList& asked) {
                questions.append(asked);
                return answer;
            },
            [this] { ++quits; });
    }

    // A window with a window-modal dialog on screen: a sheet.
    QDialog* sheetOn(QWidget& parent)
    {
        auto* sheet = new QDialog(&parent);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->show();
        return sheet;
    }

    QStringList reasons;
    bool answer = false;
    QList<QStringList> questions;
    int quits = 0;
};

TEST_F(QuitHandlingTest, WithNothingCriticalRunningItQuitsWithoutAsking)
{
    QuitHandling quit = handling();
    EXPECT_TRUE(quit.requestQuit());
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(quits, 1);
}

TEST_F(QuitHandlingTest, ASheetWithNothingCriticalIsEndedAndItsWindowClosedWithoutAsking)
{
    QWidget window;
    window.show();
    QDialog* sheet = sheetOn(window);
    QuitHandling quit = handling();

    EXPECT_TRUE(quit.requestQuit());

    EXPECT_TRUE(questions.isEmpty());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(quits, 1);
}

TEST_F(QuitHandlingTest, RefusingLeavesTheSheetOpenAndTheQuestionIsAskedOnce)
{
    QWidget window;
    window.show();
    QDialog* sheet = sheetOn(window);
    reasons = {QStringLiteral("Dictation is still in progress.")};
    QuitHandling quit = handling();

    EXPECT_FALSE(quit.requestQuit());

    EXPECT_EQ(questions, QList<QStringList>{reasons});
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(quit.isFinishingAConfirmedQuit());

    answer = true;
    EXPECT_TRUE(quit.requestQuit());
    EXPECT_EQ(questions.size(), 2);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(quits, 1);
}

TEST_F(QuitHandlingTest, NestedSheetsAreEndedInnermostFirst)
{
    QWidget window;
    window.show();
    QDialog* outer = sheetOn(window);
    QDialog* inner = sheetOn(*outer);
    QStringList ended;
    QObject::connect(outer, &QDialog::finished, [&] { ended.append(QStringLiteral("outer")); });
    QObject::connect(inner, &QDialog::finished, [&] { ended.append(QStringLiteral("inner")); });
    EXPECT_EQ(QuitHandling::windowsWithSheets(), QList<QWidget*>{&window});

    handling().requestQuit();

    EXPECT_EQ(ended, (QStringList{QStringLiteral("inner"), QStringLiteral("outer")}));
}

TEST_F(QuitHandlingTest, TheSessionsQuitIsCancelledOnlyWhenTheUserRefusesWhileSomethingCriticalRuns)
{
    struct Case {
        bool critical;
        bool interacts;
        bool userQuits;
        bool sessionGoesOn;
        int questions;
    };
    const Case cases[] = {
        {false, true, false, true, 0},
        {true, true, false, false, 1},
        {true, true, true, true, 1},
        {true, false, false, true, 0}, // nothing may be asked
    };
    for (const Case& c : cases) {
        questions.clear();
        reasons = c.critical ? QStringList{QStringLiteral("Busy.")} : QStringList();
        answer = c.userQuits;
        QuitHandling quit = handling();
        EXPECT_EQ(quit.answerSessionQuit(c.interacts), c.sessionGoesOn);
        EXPECT_EQ(questions.size(), c.questions);
    }
}

TEST(QuitConfirmationTest, TheInformativeTextIsTheReasonsAndTheClosingSentence)
{
    core::CapabilityCatalog::resetForTesting();
    core::CapabilityCatalog::registerDescriptors(vl::app::builtInCapabilityDescriptors());
    EXPECT_EQ(QuitHandling::confirmationText({QStringLiteral("Dictation is still in progress."),
                                              QStringLiteral("The Screenshot Editor has unsaved changes.")}),
              QStringLiteral("Dictation is still in progress. The Screenshot Editor has unsaved changes. "
                             "Quitting now will lose it."));
    core::CapabilityCatalog::resetForTesting();
}

TEST(QuitConfirmationTest, ATakeUnderWayIsSaidToBeStoppedAndKeptNotLost)
{
    core::CapabilityCatalog::resetForTesting();
    core::CapabilityCatalog::registerDescriptors(vl::app::builtInCapabilityDescriptors());
    const auto operation = [](core::Capability capability, const QString& id) {
        for (const auto& op : core::CapabilityCatalog::descriptor(capability).criticalOperations)
            if (op.id == id)
                return op;
        ADD_FAILURE() << id.toStdString();
        return core::ApplicationCriticalOperation{};
    };
    const auto take = operation(core::Capability::screenshotTools, QStringLiteral("screenRecordingInProgress"));
    const auto dictation = operation(core::Capability::dictation, QStringLiteral("dictationInProgress"));
    const auto editor = operation(core::Capability::screenshotTools, QStringLiteral("screenshotEdit"));
    const struct {
        QList<core::ApplicationCriticalOperation> active;
        QString text;
    } cases[] = {
        {{take}, QStringLiteral("A screen recording is still in progress. Quitting now will stop it and keep what was recorded.")},
        {{take, dictation},
         QStringLiteral("Dictation is still in progress. Quitting now will lose it. A screen recording is still in progress. "
                        "Quitting now will stop it and keep what was recorded.")},
        {{editor, take},
         QStringLiteral("The Screenshot Editor has unsaved changes. Quitting now will lose it. A screen recording is still "
                        "in progress. Quitting now will stop it and keep what was recorded.")},
    };
    for (const auto& c : cases) {
        vl::app::UpdateInstallationSafetyPolicy policy;
        for (const auto& op : c.active)
            policy.activeCriticalOperations.insert(op);
        EXPECT_EQ(QuitHandling::confirmationText(policy.activeQuitReasons()), c.text);
    }
    // The alert itself, as the user reads it while a take runs.
    QString shown;
    QTimer::singleShot(0, [&shown] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                shown = box->informativeText();
                box->grab().save(test::screenshotPath(QStringLiteral("quit-question-during-a-take")));
                box->reject();
            }
    });
    EXPECT_FALSE(QuitHandling::showQuitConfirmation({QStringLiteral("A screen recording is still in progress.")}));
    EXPECT_EQ(shown, cases[0].text);
    core::CapabilityCatalog::resetForTesting();
}

TEST(UpdateInstallationSafetyPolicyTest, QuitReasonsFollowTheCatalogueWhateverOrderTheOperationsStarted)
{
    core::CapabilityCatalog::resetForTesting();
    core::CapabilityCatalog::registerDescriptors(vl::app::builtInCapabilityDescriptors());
    vl::app::UpdateInstallationSafetyPolicy policy;
    EXPECT_TRUE(policy.activeQuitReasons().isEmpty());
    const auto dictation = core::CapabilityCatalog::descriptor(core::Capability::dictation).criticalOperations.front();
    const auto screenGrabs =
        core::CapabilityCatalog::descriptor(core::Capability::screenshotTools).criticalOperations.front();
    policy.activeCriticalOperations.insert(dictation);
    policy.activeCriticalOperations.insert(screenGrabs);
    policy.activeCriticalOperations.insert({QStringLiteral("undeclared"), QStringLiteral("Something else runs.")});
    policy.activeCriticalOperations.insert({QStringLiteral("silent"), std::nullopt});

    // Only operations the catalogue declares give a reason; an undeclared one still holds updates back.
    EXPECT_EQ(policy.activeQuitReasons(), (QStringList{*screenGrabs.quitReason, *dictation.quitReason}));
    EXPECT_FALSE(policy.isSafeToInstall());
    core::CapabilityCatalog::resetForTesting();
}

} // namespace
} // namespace vl::test
