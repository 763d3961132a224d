#include "platform/workspace/linux/application_resolver.h"
#include "platform/workspace/linux/desktop_workspace.h"
#include "platform/workspace/linux/process_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using vl::platform::ApplicationResolver;
using vl::platform::DesktopEntries;
using vl::platform::ProcessDetails;
using vl::platform::ProcessId;
using vl::platform::ProcessTable;
using vl::platform::WindowHints;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// ---- cgroup and desktop-file names --------------------------------------------------------

struct CgroupCase {
    const char* path;
    const char* id;
};

class CgroupApplicationIdTest : public ::testing::TestWithParam<CgroupCase> {};

TEST_P(CgroupApplicationIdTest, ReadsTheApplicationUnitName)
{
    EXPECT_EQ(vl::platform::applicationIdFromCgroupPath(QString::fromUtf8(GetParam().path)),
              QString::fromUtf8(GetParam().id))
        << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CgroupApplicationIdTest,
    ::testing::Values(
        CgroupCase{"/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.Terminal-4242.scope",
                   "org.gnome.Terminal"},
        CgroupCase{"/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.kde.konsole-77.scope",
                   "org.kde.konsole"},
        CgroupCase{"/app.slice/app-gnome-my\\x2dtool-9.scope", "my-tool"},
        CgroupCase{"/app.slice/app-gnome-org.example.Tray@autostart.service", "org.example.Tray"},
        CgroupCase{"/app.slice/app-org.example.Clip.service", "org.example.Clip"},
        CgroupCase{"/app.slice/app-org.example.Clip@7.service", "org.example.Clip"},
        CgroupCase{"/user.slice/user-1000.slice/session-2.scope", ""},
        CgroupCase{"/app.slice/dbus.service", ""}, CgroupCase{"/app.slice/app-.scope", ""},
        CgroupCase{"/app.slice/app-a-b-c-d-e.scope", ""}, CgroupCase{"", ""}));

TEST(DesktopFileId, IsTheFileNameWithoutItsExtension)
{
    EXPECT_EQ(vl::platform::desktopFileIdFromPath(u"/usr/share/applications/org.gnome.Terminal.desktop"),
              QStringLiteral("org.gnome.Terminal"));
    EXPECT_EQ(vl::platform::desktopFileIdFromPath(u"xterm.desktop"), QStringLiteral("xterm"));
    EXPECT_EQ(vl::platform::desktopFileIdFromPath(u"/usr/bin/xterm"), QString());
    EXPECT_EQ(vl::platform::desktopFileIdFromPath(u"/x/.desktop"), QString());
}

TEST(DesktopWorkspaceFactory, WaylandGivesTheInertWorkspaceAndNoDisplayNone)
{
    using vl::platform::DesktopSession;
    const auto inert = vl::platform::makeDesktopWorkspace(DesktopSession::wayland, QProcessEnvironment());
    ASSERT_NE(inert, nullptr);
    EXPECT_THAT(inert->runningApplications(), IsEmpty());
    EXPECT_FALSE(inert->activate(QCoreApplication::applicationPid()));

    EXPECT_EQ(vl::platform::makeDesktopWorkspace(DesktopSession::none, QProcessEnvironment()), nullptr);
    // An X11 session whose server does not answer.
    QProcessEnvironment nowhere;
    nowhere.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9876"));
    EXPECT_EQ(vl::platform::makeDesktopWorkspace(DesktopSession::x11, nowhere), nullptr);
}

// ---- a made-up /proc ------------------------------------------------------------------------

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// The NUL-terminated list form of cmdline and environ.
QByteArray nulList(const QList<QByteArray>& parts)
{
    QByteArray joined;
    for (const QByteArray& part : parts)
        joined += part + '\0';
    return joined;
}

struct FakeProcess {
    ProcessId pid;
    ProcessId parent;
    QString exe; // empty: no exe link
    QByteArray comm;
    QByteArray cmdline;
    QByteArray environ;
    QByteArray cgroup;
};

class FakeProcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("proc"));
        QDir(dir.path()).mkpath(QStringLiteral("applications"));
    }

    QString proc() const { return dir.filePath(QStringLiteral("proc")); }
    QString applications() const { return dir.filePath(QStringLiteral("applications")); }

    void add(const FakeProcess& process)
    {
        const QString folder = proc() + u'/' + QString::number(process.pid);
        write(folder + QStringLiteral("/stat"),
              QByteArray::number(process.pid) + " (" + process.comm + ") S " + QByteArray::number(process.parent)
                  + " 1 1 0 -1");
        write(folder + QStringLiteral("/comm"), process.comm + '\n');
        write(folder + QStringLiteral("/cmdline"), process.cmdline);
        write(folder + QStringLiteral("/environ"), process.environ);
        write(folder + QStringLiteral("/cgroup"), process.cgroup);
        if (!process.exe.isEmpty()) {
            ASSERT_TRUE(QFile::link(process.exe, folder + QStringLiteral("/exe")));
        }
    }

    void addEntry(const QString& id, const QByteArray& contents)
    {
        write(applications() + u'/' + id + QStringLiteral(".desktop"), contents);
    }

    ApplicationResolver resolver() const
    {
        return ApplicationResolver(ProcessTable(proc()), DesktopEntries({applications()}));
    }

    QTemporaryDir dir;
};

const QByteArray kScope = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.example.Editor-31.scope\n";
const QByteArray kSessionScope = "0::/user.slice/user-1000.slice/session-2.scope\n";

TEST_F(FakeProcTest, ReadsExecutableArgumentsParentAndCgroup)
{
    add({50, 1, QStringLiteral("/usr/lib/editor/editor-bin (deleted)"), "editor-bin",
         nulList({"/usr/bin/editor", "--new-window"}), "HOME=/root", kScope});
    const auto details = ProcessTable(proc()).read(50);
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->parentPid, 1);
    EXPECT_EQ(details->executablePath, QStringLiteral("/usr/lib/editor/editor-bin"));
    EXPECT_EQ(details->executableName(), QStringLiteral("editor-bin"));
    EXPECT_EQ(details->commandName, QStringLiteral("editor-bin"));
    EXPECT_THAT(details->arguments, ElementsAre(QStringLiteral("/usr/bin/editor"), QStringLiteral("--new-window")));
    EXPECT_EQ(details->cgroupApplicationId, QStringLiteral("org.example.Editor"));
    EXPECT_FALSE(ProcessTable(proc()).read(51).has_value());
    EXPECT_FALSE(ProcessTable(proc()).read(0).has_value());
}

TEST_F(FakeProcTest, ExecutableNameFallsBackToArgumentZeroThenCommand)
{
    add({60, 1, {}, "tray", nulList({"/opt/tray/bin/tray-helper"}), {}, kSessionScope});
    add({61, 1, {}, "daemon", {}, {}, kSessionScope});
    EXPECT_EQ(ProcessTable(proc()).read(60)->executableName(), QStringLiteral("tray-helper"));
    EXPECT_EQ(ProcessTable(proc()).read(61)->executableName(), QStringLiteral("daemon"));
}

TEST_F(FakeProcTest, CommandNameWithParenthesesDoesNotConfuseTheParent)
{
    add({70, 33, {}, "weird) S 99 (x", {}, {}, kSessionScope});
    EXPECT_EQ(ProcessTable(proc()).read(70)->parentPid, 33);
}

TEST_F(FakeProcTest, GioLaunchRecordCountsOnlyForTheLaunchedProcess)
{
    const QByteArray launched = nulList({"LANG=C", "GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/org.example.Term.desktop",
                                         "GIO_LAUNCHED_DESKTOP_FILE_PID=80"});
    const QByteArray inherited = QByteArray(launched).replace("PID=80", "PID=70");
    add({80, 1, {}, "term", {}, launched, kSessionScope});
    add({81, 80, {}, "bash", {}, inherited, kSessionScope});
    EXPECT_EQ(ProcessTable(proc()).read(80)->launchedDesktopFileId, QStringLiteral("org.example.Term"));
    EXPECT_EQ(ProcessTable(proc()).read(81)->launchedDesktopFileId, QString());
}

TEST_F(FakeProcTest, OnlyTheHeadOfAnApplicationScopeLeadsIt)
{
    add({90, 1, {}, "systemd", {}, {}, "0::/user.slice/user-1000.slice/user@1000.service/init.scope\n"});
    add({91, 90, {}, "editor", {}, {}, kScope});
    add({92, 91, {}, "helper", {}, {}, kScope});
    add({93, 90, {}, "plain", {}, {}, kSessionScope});
    const ProcessTable table(proc());
    EXPECT_TRUE(table.leadsApplicationScope(*table.read(91)));
    EXPECT_FALSE(table.leadsApplicationScope(*table.read(92)));
    EXPECT_FALSE(table.leadsApplicationScope(*table.read(93)));
}

TEST_F(FakeProcTest, DesktopIdSourcesInOrder)
{
    addEntry(QStringLiteral("org.example.Editor"), "[Desktop Entry]\nType=Application\nName=Example Editor\n");
    addEntry(QStringLiteral("xterm"), "[Desktop Action new]\nName=Wrong\n[Desktop Entry]\nName[de]=X\nName = XTerm\n");
    add({100, 1, QStringLiteral("/usr/bin/editor"), "editor", {}, {}, kScope});
    add({101, 1, QStringLiteral("/usr/bin/xterm"), "xterm", {}, {}, kSessionScope});
    add({102, 100, QStringLiteral("/usr/bin/tool"), "tool", {}, {}, kScope}); // started by the editor

    const ApplicationResolver resolve = resolver();

    // The window's own declaration wins over everything else.
    auto described = resolve.describe(100, WindowHints{QStringLiteral("Editor"), QStringLiteral("editor"),
                                                       QStringLiteral("org.example.Declared"), {}});
    EXPECT_EQ(described.bundleIdentifier, QStringLiteral("org.example.Declared"));
    EXPECT_EQ(described.name, QStringLiteral("Editor")); // no entry: the window class

    described = resolve.describe(100, WindowHints{{}, {}, {}, QStringLiteral("/usr/share/applications/org.kde.x.desktop")});
    EXPECT_EQ(described.bundleIdentifier, QStringLiteral("org.kde.x"));
    described = resolve.describe(100, WindowHints{{}, {}, {}, QStringLiteral("org.kde.bare")});
    EXPECT_EQ(described.bundleIdentifier, QStringLiteral("org.kde.bare"));

    // The scope it heads, with the entry's name.
    described = resolve.describe(100, WindowHints{QStringLiteral("Editor"), QStringLiteral("editor"), {}, {}});
    EXPECT_EQ(described.bundleIdentifier, QStringLiteral("org.example.Editor"));
    EXPECT_EQ(described.name, QStringLiteral("Example Editor"));
    EXPECT_EQ(described.executableName, QStringLiteral("editor"));
    EXPECT_EQ(described.executablePath, QStringLiteral("/usr/bin/editor"));
    EXPECT_EQ(described.pid, 100);

    // No scope: an entry named like the window class, lower-cased.
    described = resolve.describe(101, WindowHints{QStringLiteral("XTerm"), QStringLiteral("XTerm"), {}, {}});
    EXPECT_EQ(described.bundleIdentifier, QStringLiteral("xterm"));
    EXPECT_EQ(described.name, QStringLiteral("XTerm"));
    EXPECT_EQ(described.windowClass, QStringLiteral("XTerm"));

    // Inside a scope it does not head and without a matching entry: no id, the executable names it.
    described = resolve.describe(102, WindowHints{});
    EXPECT_EQ(described.bundleIdentifier, QString());
    EXPECT_EQ(described.name, QStringLiteral("tool"));
}

TEST_F(FakeProcTest, WindowWithoutProcessIsDescribedByItsClass)
{
    addEntry(QStringLiteral("xmessage"), "[Desktop Entry]\nName=Message\n");
    const auto described = resolver().describe(0, WindowHints{QStringLiteral("Xmessage"), QStringLiteral("xmessage"), {}, {}});
    EXPECT_EQ(described.pid, 0);
    EXPECT_EQ(described.bundleIdentifier, QStringLiteral("xmessage"));
    EXPECT_EQ(described.name, QStringLiteral("Message"));
    EXPECT_EQ(described.executableName, QString());
}

TEST_F(FakeProcTest, DesktopIdsThatLeaveTheFolderAreNoEntries)
{
    write(dir.filePath(QStringLiteral("secret.desktop")), "[Desktop Entry]\nName=Secret\n");
    const DesktopEntries entries({applications()});
    EXPECT_FALSE(entries.pathOf(QStringLiteral("../secret")).has_value());
    EXPECT_EQ(entries.nameOf(QStringLiteral("../secret")), QString());
    EXPECT_FALSE(entries.pathOf(QString()).has_value());
}

TEST_F(FakeProcTest, LaunchedApplicationsWithoutWindows)
{
    const QByteArray launched = nulList({"GIO_LAUNCHED_DESKTOP_FILE=/x/org.example.Clip.desktop",
                                         "GIO_LAUNCHED_DESKTOP_FILE_PID=120"});
    add({110, 1, {}, "systemd", {}, {}, "0::/user.slice/user-0.slice/user@0.service/init.scope\n"});
    add({111, 110, {}, "editor", {}, {}, kScope});          // heads its scope
    add({112, 111, {}, "helper", {}, {}, kScope});          // inside it
    add({120, 110, {}, "clip", {}, launched, kSessionScope}); // launched by GIO
    add({130, 110, {}, "bash", {}, {}, kSessionScope});      // nothing of the desktop's

    QList<ProcessId> pids;
    QStringList ids;
    for (const auto& application : resolver().launchedApplications({}))
        pids.append(application.pid), ids.append(application.bundleIdentifier);
    EXPECT_THAT(pids, ElementsAre(111, 120));
    EXPECT_THAT(ids, ElementsAre(QStringLiteral("org.example.Editor"), QStringLiteral("org.example.Clip")));

    pids.clear();
    for (const auto& application : resolver().launchedApplications({111}))
        pids.append(application.pid);
    EXPECT_THAT(pids, ElementsAre(120));
}

TEST(RealProcTable, ReadsThisProcess)
{
    const ProcessId self = QCoreApplication::applicationPid();
    const auto details = ProcessTable().read(self);
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(QFileInfo(details->executablePath).canonicalFilePath(),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    EXPECT_EQ(details->parentPid, ::getppid());
    EXPECT_FALSE(details->arguments.isEmpty());
    EXPECT_TRUE(ProcessTable().processesOfCurrentUser().contains(self));
}

} // namespace
