#include "app/x11/desktop_test.h"

#include "common/test_support.h"
#include "platform/user_defaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <signal.h>

namespace vl::test {

void DesktopTest::SetUp()
{
    VL_REQUIRE_X11();
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("version")}).has_value()) << "xdotool is missing; scripts/setup installs it";

    // A key the test taps stays a tap: on a loaded machine xdotool can be held up between a key's
    // press and its release for longer than the server's auto-repeat delay (660 ms), and the
    // server then repeats the press, so that a hot key that toggles (drawing on a take) toggled
    // two or three times. No desktop test holds a key for its repeats.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("off")}), 0)
        << "xset is missing; scripts/setup installs it";

    const QString started = startOpenbox(windowManager, home.path());
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();

    environment = applicationEnvironment(home.path());
    prepare();
}

void DesktopTest::TearDown()
{
    for (QProcess* process : {&application, &target, &windowManager, &soundEvents, &sound})
        stopProcess(*process);
    if (busPid > 0)
        ::kill(pid_t(busPid), SIGTERM);
}

void DesktopTest::startBus()
{
    busPid = startSessionBus(environment);
    ASSERT_GT(busPid, 0) << "could not start a session bus";
}

void DesktopTest::startBusWithAccessibility()
{
    ASSERT_NO_FATAL_FAILURE(startBus());
    ASSERT_TRUE(busSend({QStringLiteral("--session"), QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                         QStringLiteral("org.freedesktop.DBus.Properties.Set"), QStringLiteral("string:org.a11y.Status"),
                         QStringLiteral("string:IsEnabled"), QStringLiteral("variant:boolean:true")}));
}

std::optional<QString> DesktopTest::busSend(const QStringList& arguments)
{
    QProcess send;
    send.setProcessEnvironment(environment);
    send.start(QStringLiteral("dbus-send"), QStringList{QStringLiteral("--print-reply")} + arguments);
    if (!send.waitForFinished(kTimeoutMs) || send.exitStatus() != QProcess::NormalExit || send.exitCode() != 0) {
        ADD_FAILURE() << "dbus-send " << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                      << send.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return QString::fromUtf8(send.readAllStandardOutput());
}

void DesktopTest::startSoundServer(const QString& microphoneFifo)
{
    const QString socket = QDir(home.path()).filePath(QStringLiteral("pulse.sock"));
    QProcessEnvironment soundEnvironment = environment;
    soundEnvironment.insert(QStringLiteral("HOME"), home.path());
    sound.setProcessEnvironment(soundEnvironment);
    sound.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                          QStringLiteral("--disallow-exit"), QStringLiteral("--use-pid-file=no"), QStringLiteral("-L"),
                          QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
                          QStringLiteral("-L"), QStringLiteral("module-null-sink")};
    if (!microphoneFifo.isEmpty())
        arguments << QStringLiteral("-L")
                  << QStringLiteral("module-pipe-source source_name=mic file=%1 format=s16le rate=16000 channels=1")
                         .arg(microphoneFifo);
    sound.start(QStringLiteral("pulseaudio"), arguments);
    ASSERT_TRUE(sound.waitForStarted(10000));
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto info = pactl({QStringLiteral("info")});
            return info && info->contains("Default Sink") && (microphoneFifo.isEmpty() || QFile::exists(microphoneFifo));
        },
        20000))
        << sound.readAll().toStdString();
    if (!microphoneFifo.isEmpty()) {
        ASSERT_TRUE(pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")})) << sound.readAll().toStdString();
    }
}

void DesktopTest::startSoundServerWithMicrophone()
{
    const QString socket = QDir(home.path()).filePath(QStringLiteral("pulse.sock"));
    QProcessEnvironment soundEnvironment = environment;
    soundEnvironment.insert(QStringLiteral("HOME"), home.path());
    sound.setProcessEnvironment(soundEnvironment);
    sound.setProcessChannelMode(QProcess::MergedChannels);
    sound.start(QStringLiteral("pulseaudio"),
                {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                 QStringLiteral("--disallow-exit"), QStringLiteral("--use-pid-file=no"), QStringLiteral("-L"),
                 QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
                 QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=speakers rate=48000 channels=2"),
                 QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=micsink rate=48000 channels=1"),
                 QStringLiteral("-L"), QStringLiteral("module-remap-source source_name=mic master=micsink.monitor")});
    ASSERT_TRUE(sound.waitForStarted(10000));
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto sources = pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
            return sources && sources->contains("\tmic\t");
        },
        20000))
        << sound.readAll().toStdString();
    ASSERT_TRUE(pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")})) << sound.readAll().toStdString();
    ASSERT_TRUE(pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")})) << sound.readAll().toStdString();
}

std::optional<QByteArray> DesktopTest::pactl(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment pactlEnvironment = QProcessEnvironment::systemEnvironment();
    pactlEnvironment.insert(QStringLiteral("PULSE_SERVER"), environment.value(QStringLiteral("PULSE_SERVER")));
    process.setProcessEnvironment(pactlEnvironment);
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

void DesktopTest::followSoundEvents()
{
    QProcessEnvironment pactlEnvironment = QProcessEnvironment::systemEnvironment();
    pactlEnvironment.insert(QStringLiteral("PULSE_SERVER"), environment.value(QStringLiteral("PULSE_SERVER")));
    soundEvents.setProcessEnvironment(pactlEnvironment);
    soundEvents.start(QStringLiteral("pactl"), {QStringLiteral("subscribe")});
    ASSERT_TRUE(soundEvents.waitForStarted(10000));
    // pactl says nothing until an event comes: make one (a change the server announces even when
    // it changes nothing audible), and the record is listening once it tells of it.
    const QString sink = QStringLiteral("@DEFAULT_SINK@");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            pactl({QStringLiteral("set-sink-mute"), sink, QStringLiteral("toggle")});
            return soundEvent(QStringLiteral("on sink"), 500);
        },
        kTimeoutMs));
    ASSERT_TRUE(pactl({QStringLiteral("set-sink-mute"), sink, QStringLiteral("0")}));
}

bool DesktopTest::soundEvent(const QString& what, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            soundEvents.waitForReadyRead(20);
            return QString::fromUtf8(soundEvents.peek(soundEvents.bytesAvailable())).contains(what);
        },
        timeoutMs);
}

void DesktopTest::writeSettings(const QStringList& capabilities,
                                const std::function<void(platform::UserDefaults&)>& more)
{
    const QString config = home.filePath(QStringLiteral("config/Vellumet"));
    QDir().mkpath(config);
    platform::UserDefaults defaults(config + QStringLiteral("/app.vellumet.json"));
    defaults.set(QStringLiteral("didCompleteOnboarding"), true);
    // This version has launched before: What's New, which shows once per version, stays closed.
    QFile info(QFileInfo(QStringLiteral(VL_VELLUMET_EXECUTABLE)).absolutePath() + QStringLiteral("/share/vellumet/Info.json"));
    if (info.open(QIODevice::ReadOnly))
        defaults.set(QStringLiteral("lastLaunchedVersion"),
                     QJsonDocument::fromJson(info.readAll()).object().value(QStringLiteral("CFBundleShortVersionString")).toString());
    if (!capabilities.isEmpty())
        defaults.set(QStringLiteral("enabledCapabilities"), capabilities);
    if (more)
        more(defaults);
}

void DesktopTest::startApplication()
{
    m_panel.reset();
    application.setProcessEnvironment(environment);
    application.setProcessChannelMode(QProcess::SeparateChannels);
    application.start(QStringLiteral(VL_VELLUMET_EXECUTABLE), {});
    ASSERT_TRUE(application.waitForStarted(10000));
    QByteArray output;
    while (!output.contains("vellumet: ready\n")) {
        ASSERT_TRUE(application.waitForReadyRead(60000)) << "no ready line: " << errors();
        output += application.readAllStandardOutput();
    }
}

void DesktopTest::startTarget(const QString& title, const QProcessEnvironment& targetEnvironment,
                              const QStringList& options)
{
    if (!targetEnvironment.isEmpty())
        target.setProcessEnvironment(targetEnvironment);
    target.start(QStringLiteral(VL_TEXT_FIELD_WINDOW), QStringList{title} + options);
    ASSERT_TRUE(target.waitForStarted(kTimeoutMs));
    ASSERT_TRUE(targetPrinted(QStringLiteral("ready "))) << "the text field window did not show";
    ASSERT_TRUE(QTest::qWaitFor([&] { return targetHasKeyboard(); }, kTimeoutMs))
        << "the text field window did not take the keyboard";
}

QString DesktopTest::targetText()
{
    targetOutput += QString::fromUtf8(target.readAllStandardOutput());
    return targetOutput;
}

bool DesktopTest::targetPrinted(const QString& text)
{
    return QTest::qWaitFor([&] { return targetText().contains(text); }, kTimeoutMs);
}

bool DesktopTest::targetHasKeyboard()
{
    const auto pid = activeWindowPid();
    return pid && *pid == target.processId();
}

void DesktopTest::showInFront(QWidget& window)
{
    window.show();
    window.activateWindow();
    const qulonglong id = window.winId();
    // Qt asks for the activation of a window that is not mapped yet only once it is exposed; this
    // process must have seen that and the focus itself, or it would ask late, while the panel shows.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kTimeoutMs)) << "the front window never became active";
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == id; }, kTimeoutMs))
        << "the front window never had the keyboard";
}

bool DesktopTest::panelHasKeyboard()
{
    const auto pid = activeWindowPid();
    return pid && *pid == application.processId();
}

bool DesktopTest::applicationShowsAWindow()
{
    return xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                          QString::number(application.processId())})
        .has_value();
}

bool DesktopTest::panelItselfHasKeyboard()
{
    const auto window = keyWindowOf(application.processId());
    if (!window || !isPanelWindow(window->info))
        return false;
    m_panel = window->id;
    return true;
}

bool DesktopTest::panelShows()
{
    for (int look = 0; look < 2; ++look) {
        if (!m_panel)
            m_panel = panelWindowOf(application.processId());
        if (!m_panel)
            return false;
        if (const auto info = windowInfo(*m_panel))
            return !info->contains(QStringLiteral("Map State: IsUnMapped"));
        // Gone: the window of a program since started again, whose own is looked for.
        m_panel.reset();
    }
    return false;
}

bool DesktopTest::openPanel(const QString& hotKey)
{
    // The hot key toggles the panel: pressed on a panel still up (or still going after the last
    // Escape), it would close it. And the panel is open once its own window has the keyboard: a
    // window of the program's that had it already (the settings window, a Preview) says nothing.
    if (!QTest::qWaitFor([&] { return !panelShows(); }, kTimeoutMs)) {
        ADD_FAILURE() << "the panel still showed before " << hotKey.toStdString() << "; " << desktopDescription();
        return false;
    }
    return key(hotKey) && QTest::qWaitFor([&] { return panelItselfHasKeyboard(); }, kTimeoutMs);
}

std::optional<std::pair<qulonglong, QRect>> DesktopTest::openSettingsFromThePanel()
{
    // Ctrl+, reaches the window with the X server's focus: pressed only once the panel has it.
    std::optional<KeyWindow> panel;
    if (!QTest::qWaitFor([&] { return (panel = keyWindowOf(application.processId())).has_value(); }, kTimeoutMs)) {
        ADD_FAILURE() << "no window of the program had the keyboard for Ctrl+,; " << desktopDescription();
        return std::nullopt;
    }
    if (!tap(QStringLiteral("ctrl+comma"))) {
        ADD_FAILURE() << "the hand could not press Ctrl+,";
        return std::nullopt;
    }
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    std::optional<std::pair<qulonglong, QRect>> shown;
    // The first opening builds every page before the window shows: on a loaded two-core machine
    // that alone takes tens of seconds.
    const bool filled = QTest::qWaitFor(
        [&] {
            const auto window = keyWindowOf(application.processId());
            if (!window || window->id == panel->id)
                return false;
            const auto frame = windowGeometry(window->id);
            if (frame && frame->width() >= screen.width() - 20 && frame->height() >= screen.height() - 60)
                shown.emplace(window->id, *frame);
            return shown.has_value();
        },
        kTimeoutMs * 3);
    if (!filled)
        ADD_FAILURE() << "Ctrl+, in the window " << QString::number(panel->id, 16).toStdString()
                      << " brought no settings window with the keyboard and the screen; " << desktopDescription();
    return filled ? shown : std::nullopt;
}

std::optional<ScreenLine> DesktopTest::searchedSidebarEntry(const QRect& window, const QString& word,
                                                            const QString& picture, std::vector<ScreenLine>& lines)
{
    const QRect column(window.x(), window.y(), 240, window.height());
    std::optional<ScreenLine> entry;
    const bool settled = QTest::qWaitFor(
        [&] {
            lines = screenLines(column, picture);
            int matching = 0;
            std::optional<ScreenLine> lowest;
            for (const ScreenLine& line : lines) {
                if (!line.text.contains(word, Qt::CaseInsensitive))
                    continue;
                ++matching;
                if (!lowest || line.frame.top() > lowest->frame.top())
                    lowest = line;
            }
            const std::optional<ScreenLine> seen = matching >= 2 ? lowest : std::nullopt;
            const bool still = seen && entry && seen->frame == entry->frame;
            entry = seen;
            return still;
        },
        kTimeoutMs * 2);
    return settled ? entry : std::nullopt;
}

void DesktopTest::openTab(int number)
{
    ASSERT_TRUE(openPanel()) << "the panel never took the keyboard: " << errors();
    ASSERT_TRUE(key(QStringLiteral("ctrl+%1").arg(number)));
}

bool DesktopTest::key(const QString& name)
{
    return xdotoolOutput({QStringLiteral("key"), name}).has_value();
}

KeyboardHand* DesktopTest::hand()
{
    if (!m_hand)
        m_hand = std::make_unique<KeyboardHand>();
    if (!m_hand->isReady()) {
        ADD_FAILURE() << "no hand on the keyboard: " << m_hand->error().toStdString();
        return nullptr;
    }
    return m_hand.get();
}

bool DesktopTest::tap(const QString& chord)
{
    KeyboardHand* keyboard = hand();
    return keyboard && keyboard->tap(chord);
}

bool DesktopTest::typeByHand(const QString& text)
{
    KeyboardHand* keyboard = hand();
    return keyboard && keyboard->type(text);
}

std::string DesktopTest::desktopDescription()
{
    const auto active = xdotoolOutput({QStringLiteral("getactivewindow")});
    const auto focus = xdotoolOutput({QStringLiteral("getwindowfocus")});
    QString text = QStringLiteral("active window %1, X input focus on %2; the program shows")
                       .arg(active ? QString::number(active->toULongLong(), 16) : QStringLiteral("none"),
                            focus ? QString::number(focus->toULongLong(), 16) : QStringLiteral("none"));
    const auto listed = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                       QString::number(application.processId())});
    const QStringList windows = listed ? listed->split(u'\n', Qt::SkipEmptyParts) : QStringList();
    for (const QString& window : windows) {
        const auto name = xdotoolOutputOnce({QStringLiteral("getwindowname"), window});
        const auto frame = windowGeometry(window.toULongLong());
        text += QStringLiteral(" [%1 \"%2\" %3x%4+%5+%6]")
                    .arg(QString::number(window.toULongLong(), 16), name.value_or(QString()))
                    .arg(frame ? frame->width() : 0)
                    .arg(frame ? frame->height() : 0)
                    .arg(frame ? frame->x() : 0)
                    .arg(frame ? frame->y() : 0);
    }
    if (windows.isEmpty())
        text += QStringLiteral(" no window");
    return text.toStdString() + "; its log:\n" + log().toStdString() + errors();
}

bool DesktopTest::type(const QString& text, int delayMs)
{
    return xdotoolOutput({QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delayMs), text}).has_value();
}

QByteArray DesktopTest::takeErrorOutput()
{
    QByteArray taken = application.readAllStandardError();
    // A test that waits outside the event loop (a typist's test reads the X server itself) leaves
    // the program's lines in the pipe, where QProcess's buffer does not look: take them in too.
    for (int pass = 0; pass < 64 && application.state() == QProcess::Running; ++pass) {
        application.waitForReadyRead(0);
        const QByteArray more = application.readAllStandardError();
        if (more.isEmpty())
            break;
        taken += more;
    }
    return taken;
}

std::optional<QString> DesktopTest::lastLogged(const QString& key)
{
    const QString text = log();
    const qsizetype last = text.lastIndexOf(key);
    if (last < 0)
        return std::nullopt;
    return text.mid(last + key.size()).section(QLatin1Char('\n'), 0, 0);
}

std::optional<bool> DesktopTest::loggedSecureInput()
{
    const std::optional<QString> value = lastLogged(QStringLiteral("secure input="));
    if (!value)
        return std::nullopt;
    return *value == u"1";
}

std::string DesktopTest::errors()
{
    // What is taken here is kept in the log as well, so that a later wait on a log line still
    // finds a line first printed in a failure's message.
    const QByteArray taken = takeErrorOutput();
    m_log += QString::fromUtf8(taken);
    std::string text = taken.toStdString();
    // A program that crashed says nothing on its way out: say it here.
    if (!application.program().isEmpty() && application.state() == QProcess::NotRunning) {
        text += application.exitStatus() == QProcess::CrashExit
                    ? std::string("\n(the program crashed)")
                    : "\n(the program ended with exit code " + std::to_string(application.exitCode()) + ")";
    }
    return text;
}

QString DesktopTest::log()
{
    m_log += QString::fromUtf8(takeErrorOutput());
    return m_log;
}

bool DesktopTest::logged(const QString& line, int timeoutMs)
{
    return QTest::qWaitFor([&] { return log().contains(line); }, timeoutMs);
}

bool DesktopTest::reviewInFront()
{
    std::optional<qulonglong> review;
    return QTest::qWaitFor([&] { return (review = visibleWindowNamed(QStringLiteral("Edit Recording"))).has_value(); },
                           kTimeoutMs)
        && QTest::qWaitFor([&] { return activeWindow() == review; }, kTimeoutMs);
}

bool DesktopTest::saveTheReviewAsItIs()
{
    return reviewInFront() && key(QStringLiteral("Return"))
        && QTest::qWaitFor([] { return !visibleWindowNamed(QStringLiteral("Edit Recording")).has_value(); }, kTimeoutMs);
}

QString DesktopTest::captures() const
{
    return home.filePath(QStringLiteral("data/Vellumet/screengrabs/recordings"));
}

void DesktopTest::makeOneSecondTake(const QString& name, const QDateTime& startedAt)
{
    const QString folder = captures() + QLatin1Char('/') + name;
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile meta(folder + QStringLiteral("/meta.json"));
    ASSERT_TRUE(meta.open(QIODevice::WriteOnly));
    meta.write(QStringLiteral(R"({"version": 1, "startedAt": "%1", "target": "display", "duration": 1,
            "displayCount": 1, "videos": [{"file": "video-1.mov", "width": 320, "height": 240,
            "tracks": ["video"], "duration": 1}]})")
                   .arg(startedAt.toUTC().toString(Qt::ISODate))
                   .toUtf8());
    meta.close();
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i",
                                            "testsrc2=size=320x240:rate=30:duration=1", "-c:v", "libx264", "-preset",
                                            "ultrafast", "-pix_fmt", "yuv420p", folder + QStringLiteral("/video-1.mov")});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
}

QStringList DesktopTest::takes() const
{
    return QDir(captures()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QString DesktopTest::startWholeScreenTake()
{
    if (!key(QStringLiteral("super+shift+5")) || !logged(QStringLiteral("screencast picker opened")))
        return {};
    if (!QTest::qWaitFor([&] { return applicationShowsAWindow(); }, kTimeoutMs) || !key(QStringLiteral("Return")))
        return {};
    if (!logged(QStringLiteral("screencast started target=display displays=1 microphone=true systemAudio=true")))
        return {};
    if (!QTest::qWaitFor([&] { return takes().size() == 1; }, kTimeoutMs))
        return {};
    return captures() + QLatin1Char('/') + takes().first();
}

} // namespace vl::test
