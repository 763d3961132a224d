// The real executable on an X server: it starts, registers the catalogue, builds and starts the
// model, says it is ready, stays running, and quits cleanly (exit 0, preferences on disk) when a
// second start asks it to (a start waits for an instance that a busy machine holds up, and says
// so plainly when one never answers) or the system sends SIGTERM (also when a busy machine holds
// it up after it answered); on a desktop with a system tray its icon
// sits in the tray and its settings window shows the onboarding. Each run gets its own home,
// configuration, data and runtime folders.
#include "app/composition/application.h"
#include "front/instance_hand_over.h"
#include "platform/user_defaults.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>

namespace vl::test {
namespace {

class VellumetProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "runs under xvfb-run";
        environment = QProcessEnvironment::systemEnvironment();
        // The program finds its engine modules beside itself, as an installed one does.
        for (const char* name : {"QT_QPA_PLATFORM", "VL_CONFIG_HOME", "VL_ENGINES_DIR", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
            environment.remove(QString::fromLatin1(name));
        const QString runtime = home.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    }

    void TearDown() override
    {
        if (application.state() != QProcess::NotRunning) {
            application.kill();
            application.waitForFinished(5000);
        }
    }

    // Starts the application and waits for its ready line.
    void startApplication()
    {
        application.setProcessEnvironment(environment);
        application.setProcessChannelMode(QProcess::SeparateChannels);
        application.start(QStringLiteral(VL_VELLUMET_EXECUTABLE), {});
        ASSERT_TRUE(application.waitForStarted(10000));
        ASSERT_TRUE(waitForLine("vellumet: ready")) << standardError().toStdString();
    }

    bool waitForLine(const QByteArray& line)
    {
        while (!output.contains(QByteArray(line + '\n'))) {
            if (!application.waitForReadyRead(60000))
                return false;
            output += application.readAllStandardOutput();
        }
        return true;
    }

    // Waits for a line of the application's log (its standard error), written after the work it
    // names; what the log said stays in `errorOutput`.
    bool waitForLogLine(const QByteArray& line)
    {
        application.setReadChannel(QProcess::StandardError);
        bool found = true;
        while (!errorOutput.contains(line)) {
            if (!application.waitForReadyRead(60000)) {
                found = false;
                break;
            }
            errorOutput += application.readAllStandardError();
        }
        application.setReadChannel(QProcess::StandardOutput);
        return found;
    }

    QString standardError()
    {
        errorOutput += application.readAllStandardError();
        return QString::fromUtf8(errorOutput);
    }

    // For a failure's message: the application's state, its main thread's (state letter, the
    // kernel function it waits in, CPU time in clock ticks) and what its log said until now.
    std::string applicationStateForFailure()
    {
        const auto pid = static_cast<pid_t>(application.processId());
        QByteArray said;
        if (pid > 0) {
            QFile thread(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
            QFile waitsIn(QStringLiteral("/proc/%1/task/%1/wchan").arg(pid));
            if (thread.open(QIODevice::ReadOnly) && waitsIn.open(QIODevice::ReadOnly)) {
                const QByteArray line = thread.readAll();
                const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
                said += "main thread: state=" + fields.value(0) + " waits-in=" + waitsIn.readAll()
                      + " cpu-ticks=" + QByteArray::number(fields.value(11).toLongLong() + fields.value(12).toLongLong())
                      + '\n';
            }
        }
        application.setReadChannel(QProcess::StandardError);
        const QDeadlineTimer reading(std::chrono::seconds(5));
        while (!reading.hasExpired() && application.state() != QProcess::NotRunning && application.waitForReadyRead(1000))
            errorOutput += application.readAllStandardError();
        application.setReadChannel(QProcess::StandardOutput);
        return said.toStdString() + "its log:\n" + standardError().toStdString();
    }

    // How long a second start may take: the hand-over's own deadline, a quit by signal after it
    // (the instance's unanswered-quit deadline and a margin), and the start of a small program on
    // a loaded machine.
    static constexpr int secondStartMs = front::defaultHandOverDeadlineMs + 8000 + 30000;

    // A second start with these arguments; its exit code.
    int startAgain(const QStringList& arguments)
    {
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(VL_VELLUMET_EXECUTABLE), arguments);
        if (!second.waitForFinished(secondStartMs)) {
            second.kill();
            second.waitForFinished(5000);
            return -1;
        }
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }

    void expectCleanExit()
    {
        ASSERT_TRUE(application.waitForFinished(30000));
        output += application.readAllStandardOutput();
        EXPECT_EQ(application.exitStatus(), QProcess::NormalExit) << standardError().toStdString();
        EXPECT_EQ(application.exitCode(), 0);
        EXPECT_TRUE(output.contains("vellumet: quit\n"));
    }

    // What the application wrote into the user defaults, read back from disk.
    void expectPreferencesOnDisk()
    {
        const QString folder = home.filePath(QStringLiteral("config/Vellumet"));
        platform::UserDefaults standard(folder + QStringLiteral("/app.vellumet.json"));
        EXPECT_EQ(standard.string(QStringLiteral("lastLaunchedVersion")), QStringLiteral("0.1.0"));
        EXPECT_EQ(standard.strictBool(QStringLiteral("didTurnOnAppSwitcherOnEveryDisplay")), true);
        EXPECT_EQ(standard.strictBool(QStringLiteral("didClearLegacyNotificationBanners")), true);
        const auto known = standard.stringArray(QStringLiteral("knownCapabilities"));
        ASSERT_TRUE(known.has_value());
        EXPECT_TRUE(known->contains(QStringLiteral("quickSearch")));
        // A first start leaves Vellumet's own settings file alone in its config folder, beside
        // the profile's instance lock: the simulated system domains live in memory.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{QStringLiteral("app.vellumet.json"), QStringLiteral("instance.lock")}));
    }

    QTemporaryDir home;
    QProcessEnvironment environment;
    QProcess application;
    QByteArray output;
    QByteArray errorOutput;
};

TEST_F(VellumetProcessTest, StartsStaysRunningAndQuitsWhenASecondStartAsksIt)
{
    startApplication();
    // A second start without arguments is a reopen: it hands over and ends; the first runs on.
    EXPECT_EQ(startAgain({}), 0) << applicationStateForFailure();
    EXPECT_EQ(application.state(), QProcess::Running);

    EXPECT_EQ(startAgain({QStringLiteral("--quit")}), 0) << applicationStateForFailure();

    expectCleanExit();
    expectPreferencesOnDisk();
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("config/autostart/vellumet.desktop"))))
        << "onboarding did not finish, so no login item";
}

// A second start speaks to the running instance before it loads anything heavy: it opens no
// display, so one that cannot reach any still reopens and quits the instance.
TEST_F(VellumetProcessTest, ASecondStartHandsOverBeforeItOpensADisplay)
{
    startApplication();
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral("localhost:4999"));
    EXPECT_EQ(startAgain({}), 0) << applicationStateForFailure();
    EXPECT_EQ(application.state(), QProcess::Running);
    EXPECT_EQ(startAgain({QStringLiteral("--quit")}), 0) << applicationStateForFailure();
    expectCleanExit();
}

// A start with every capability on runs no other program: the programs it could run are stand-ins
// on the PATH that leave a mark. Nor does it map an engine's libraries, nor those of rarely taken
// paths (updates, crash reports, the sync cipher, the keyring, collection imports, model checks),
// nor the network stack (Qt Network and what it pulls in) nor the SVG renderer of the tray menu's
// icons: those load on first use.
TEST_F(VellumetProcessTest, AStartRunsNoOtherProgramAndLoadsNoEngine)
{
    const QString marks = home.filePath(QStringLiteral("ran.txt"));
    const QDir bin(home.filePath(QStringLiteral("bin")));
    ASSERT_TRUE(bin.mkpath(QStringLiteral(".")));
    const QString realPath = environment.value(QStringLiteral("PATH"));
    for (const char* name : {"apertium", "apertium-wblank-mode", "lt-proc", "xdg-mime", "xdg-open", "gio", "pactl",
                             "gnome-control-center", "systemsettings", "dbus-send"}) {
        QFile script(bin.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho \"$0 $*\" >> '%1'\nPATH='%2' exec %3 \"$@\"\n")
                         .arg(marks, realPath, QString::fromLatin1(name))
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    environment.insert(QStringLiteral("PATH"), bin.path() + QLatin1Char(':') + realPath);
    {
        platform::UserDefaults defaults(home.filePath(QStringLiteral("config/Vellumet/app.vellumet.json")));
        defaults.set(QStringLiteral("didCompleteOnboarding"), true);
        defaults.set(QStringLiteral("lastLaunchedVersion"), QStringLiteral("0.1.0"));
        QStringList every;
        for (const char* name : {"quickSearch", "clipboardHistory", "dictation", "windowManagement", "keyboardShortcutter",
                                 "screenshotTools", "snippets", "timer", "emojiPicker", "translation", "keystrokes"})
            every.push_back(QString::fromLatin1(name));
        defaults.set(QStringLiteral("enabledCapabilities"), every);
        defaults.synchronize();
    }
    startApplication();

    QFile ran(marks);
    EXPECT_FALSE(ran.exists()) << (ran.open(QIODevice::ReadOnly) ? ran.readAll().toStdString() : std::string());
    QFile maps(QStringLiteral("/proc/%1/maps").arg(application.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char* engine : {"libpocketsphinx", "libtesseract", "liblept", "libespeak-ng", "libcld2", "libQt6Multimedia",
                               "libavcodec", "libavformat", "/engines/", "libarchive", "libdw", "libelf", "libsodium",
                               "libsecret", "libplist", "libcrypto", "libQt6Network", "libgssapi_krb5", "libproxy",
                               "libQt6Svg", "libqsvgicon"})
        EXPECT_FALSE(mapped.contains(engine)) << engine << " is mapped at ready";
    EXPECT_EQ(startAgain({QStringLiteral("--quit")}), 0);
    expectCleanExit();
}

TEST_F(VellumetProcessTest, QuitsCleanlyOnSigterm)
{
    startApplication();
    ASSERT_EQ(::kill(static_cast<pid_t>(application.processId()), SIGTERM), 0);
    expectCleanExit();
    expectPreferencesOnDisk();
}

// The process's state letter in /proc ('T' stopped, 'Z' ended); none once it is gone.
char processStateOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end >= 0 && end + 2 < line.size() ? line.at(end + 2) : 0;
}

TEST_F(VellumetProcessTest, AQuitBySignalThatABusyMachineHoldsUpAfterItsAnswerEndsNormally)
{
    startApplication();
    const auto pid = static_cast<pid_t>(application.processId());
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    const QDeadlineTimer heldUntil(std::chrono::milliseconds(app::VellumetApplication::unansweredQuitDeadline) +
                                   std::chrono::seconds(2));
    // The main thread has answered the signal and begun its quit...
    QByteArray errorText;
    application.setReadChannel(QProcess::StandardError);
    while (!errorText.contains("quit requested by signal")) {
        ASSERT_TRUE(application.waitForReadyRead(30000)) << errorText.toStdString();
        errorText += application.readAllStandardError();
    }
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    EXPECT_TRUE(waitUntil([&] {
        const char state = processStateOf(pid);
        return state == 'T' || state == 'Z' || state == 0;
    }));
    ASSERT_EQ(processStateOf(pid), 'T') << "the quit was over before the machine held it up";
    // ...when the machine leaves it no time for longer than a signal may stay unanswered: the
    // quit goes on where it was, and ends the program by itself.
    const bool heldLongEnough = waitUntil([&] { return heldUntil.hasExpired(); }, std::chrono::seconds(30));
    ASSERT_TRUE(heldLongEnough);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    expectCleanExit();
}

// A start waits for an instance whose main thread a busy machine holds up and hands over once it
// answers: a reopen leaves it running, a quit ends it by its own hand, not by the signal kept for
// one that never answers. The instance is held for 20 s, two thirds of the start's deadline: a
// deadline cut to what a quick machine needs (three seconds once, or eight) gives up on it. It is
// held once its launch work is done: its ready line comes before that work (which then waits in
// its event loop), and the rest of the deadline is for its answer alone.
constexpr std::chrono::seconds slowAnswerHold{20};

struct SlowAnswerCase {
    const char* name;
    QStringList arguments;
    bool instanceRunsOn;
};

void PrintTo(const SlowAnswerCase& c, std::ostream* out) { *out << c.name; }

class VellumetProcessSlowAnswerTest : public VellumetProcessTest, public ::testing::WithParamInterface<SlowAnswerCase> {};

TEST_P(VellumetProcessSlowAnswerTest, AStartWaitsForAnInstanceThatIsSlowToAnswer)
{
    startApplication();
    ASSERT_TRUE(waitForLogLine("app.vellumet[lifecycle] info: launch work done\n")) << standardError().toStdString();
    const auto pid = static_cast<pid_t>(application.processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(waitUntil([&] { return processStateOf(pid) == 'T'; }));

    QProcess second;
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::SeparateChannels);
    second.start(QStringLiteral(VL_VELLUMET_EXECUTABLE), GetParam().arguments);
    ASSERT_TRUE(second.waitForStarted(10000));
    const QDeadlineTimer heldUntil(slowAnswerHold);
    ASSERT_TRUE(waitUntil([&] { return heldUntil.hasExpired(); }, std::chrono::seconds(30)));
    EXPECT_EQ(second.state(), QProcess::Running) << "the start gave up on a slow instance: "
                                                 << second.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(pid, SIGCONT), 0);

    ASSERT_TRUE(second.state() == QProcess::NotRunning || second.waitForFinished(secondStartMs));
    const QByteArray said = second.readAllStandardError();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << said.toStdString() << applicationStateForFailure();
    EXPECT_FALSE(said.contains("by signal")) << said.toStdString();
    if (GetParam().instanceRunsOn) {
        EXPECT_EQ(application.state(), QProcess::Running);
        EXPECT_EQ(startAgain({QStringLiteral("--quit")}), 0);
    }
    expectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Busy, VellumetProcessSlowAnswerTest,
                         ::testing::Values(SlowAnswerCase{"Reopen", {}, true},
                                           SlowAnswerCase{"Quit", {QStringLiteral("--quit")}, false}),
                         [](const ::testing::TestParamInfo<SlowAnswerCase>& info) { return std::string(info.param.name); });

TEST_F(VellumetProcessTest, AStoppedInstanceKeepsItsPlaceAndASecondStartSaysItDoesNotAnswer)
{
    startApplication();
    const auto pid = static_cast<pid_t>(application.processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);

    // An instance that stays stopped past the start's deadline (shortened here) never answers.
    QProcess second;
    QProcessEnvironment shortWait = environment;
    shortWait.insert(QStringLiteral("VL_HAND_OVER_DEADLINE_MS"), QStringLiteral("2000"));
    second.setProcessEnvironment(shortWait);
    second.start(QStringLiteral(VL_VELLUMET_EXECUTABLE), {QStringLiteral("notes.txt")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().contains("vellumet: the running instance does not answer"));
    EXPECT_FALSE(second.readAllStandardOutput().contains("vellumet: ready")); // it did not run beside

    // Going on, the instance still holds its place: a later --quit reaches it.
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    EXPECT_EQ(startAgain({QStringLiteral("--quit")}), 0);
    expectCleanExit();
}

TEST_F(VellumetProcessTest, APipeAtTheSettingsPathNeitherHoldsTheLaunchNorIsReplaced)
{
    const QString folder = home.filePath(QStringLiteral("config/Vellumet"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray settings = QFile::encodeName(folder + QStringLiteral("/app.vellumet.json"));
    ASSERT_EQ(::mkfifo(settings.constData(), 0600), 0);

    startApplication();
    ASSERT_EQ(::kill(static_cast<pid_t>(application.processId()), SIGTERM), 0);
    expectCleanExit();
    struct stat status {};
    ASSERT_EQ(::lstat(settings.constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// The windows of the X server as xwininfo lists them: one line per window, indented by depth.
QStringList windowTree()
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!xwininfo.waitForFinished(5000) || xwininfo.exitCode() != 0)
        return {};
    return QString::fromUtf8(xwininfo.readAllStandardOutput()).split(u'\n');
}

// Whether a window of the class `inner` lies somewhere inside a window of the class `outer`.
bool isInside(const QStringList& tree, const QString& outer, const QString& inner)
{
    const auto depth = [](const QString& line) { return line.size() - line.trimmed().size(); };
    for (qsizetype i = 0; i < tree.size(); ++i) {
        if (!tree[i].contains(outer))
            continue;
        const qsizetype level = depth(tree[i]);
        for (qsizetype j = i + 1; j < tree.size() && (tree[j].trimmed().isEmpty() || depth(tree[j]) > level); ++j) {
            if (tree[j].contains(inner))
                return true;
        }
    }
    return false;
}

TEST_F(VellumetProcessTest, ItsIconSitsInTheDesktopsTrayAndTheOnboardingShows)
{
    QProcess tray;
    tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                          QStringLiteral("right"), QStringLiteral("--widthtype"),
                                          QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("32")});
    VL_REQUIRE_PACKAGE(tray.waitForStarted(5000), "trayer", "trayer, the desktop panel that hosts the tray,");
    const QString panel = QStringLiteral("(\"panel\" \"trayer\")");
    const QString ours = QStringLiteral("(\"vellumet\" \"Vellumet\")");
    ASSERT_TRUE(waitUntil([&] { return windowTree().join(u'\n').contains(panel); })) << "trayer shows no panel";

    startApplication();
    EXPECT_TRUE(waitUntil([&] { return isInside(windowTree(), panel, ours); }, std::chrono::seconds(15)))
        << windowTree().join(u'\n').toStdString();
    // The settings window with the onboarding over it: two windows of ours on the root.
    EXPECT_TRUE(waitUntil([&] {
        const QStringList tree = windowTree();
        return std::count_if(tree.begin(), tree.end(), [&](const QString& line) {
                   return line.contains(ours) && line.contains(QStringLiteral("620x600"));
               }) == 1;
    })) << "no onboarding window";

    ASSERT_EQ(::kill(static_cast<pid_t>(application.processId()), SIGTERM), 0);
    expectCleanExit();
    tray.kill();
    tray.waitForFinished(5000);
}

TEST_F(VellumetProcessTest, AQuitRequestWithNothingRunningStartsNothing)
{
    application.setProcessEnvironment(environment);
    application.start(QStringLiteral(VL_VELLUMET_EXECUTABLE), {QStringLiteral("--quit")});
    ASSERT_TRUE(application.waitForFinished(30000));
    EXPECT_EQ(application.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("config/Vellumet/app.vellumet.json"))));
}

} // namespace
} // namespace vl::test
