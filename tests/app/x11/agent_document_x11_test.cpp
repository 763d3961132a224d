// An agent document made from a take in the real executable, as a user makes one: on an X server
// with openbox and a sound server of the test's own whose microphone is a sink the test speaks
// into, a terminal shows a few lines; Super+Shift+5 and Return record the whole screen while the
// words of goforward.raw go into the microphone and Ctrl+G is pressed; Super+Shift+6 stops. While the take's review
// window is open the ScreenGrabs tab says to finish there first; once Return has saved the review,
// Ctrl+Shift+C on the take copies the quoted path of its agent document and prepares it. The
// status rows are read from the screen and kept as screenshots, and the agent folder holds the
// Markdown with the spoken words, the terminal's lines read from a frame, frames as JPEG and a
// source.json that names the movie as it is on disk.
#include "app/x11/desktop_test.h"
#include "app/x11/desktop_tools.h"

#include "common/test_support.h"
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

#include <sys/stat.h>


namespace vl::test {
namespace {

const QString agentDocumentSpeech = QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw");

// The lines the terminal shows during the take: words a recogniser reads without a dictionary.
const QStringList agentDocumentTerminalLines = {QStringLiteral("deploy finished for harbor"),
                                                QStringLiteral("listening on port 8080"),
                                                QStringLiteral("error: missing table orders")};

class AgentDocumentX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        // The panel's and the review's moves of the keyboard, for a failure to show.
        environment.insert(QStringLiteral("VL_LOG_DEBUG"), QStringLiteral("1"));
        ASSERT_NO_FATAL_FAILURE(startSoundServerWithMicrophone());
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("clipboardHistory"), QStringLiteral("screenshotTools")},
                      [](platform::UserDefaults& defaults) {
                          // The panel on Super+Space, Record Screen on its default key, Stop
                          // Recording on Super+Shift+6 (49 is the space bar, 23 the 5 key, 22 the 6 key).
                          defaults.set(QStringLiteral("capabilityShortcuts"),
                                       QByteArray(R"({"quickSearch": {"keyCode": 49, "modifiers": 256, "displayName": "⌘ Space"},
                                                      "screencast": {"keyCode": 23, "modifiers": 768, "displayName": "⇧⌘5"},
                                                      "screencastStop": {"keyCode": 22, "modifiers": 768, "displayName": "⇧⌘6"}})"));
                      });
    }

    void TearDown() override
    {
        for (QProcess* process : {&terminal, &speaker})
            if (process->state() != QProcess::NotRunning)
                stopProcess(*process);
        DesktopTest::TearDown();
    }


    // The program's windows on screen, by name and geometry: what a failure shows of what stayed.
    QString shownWindows()
    {
        const auto found = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                          QString::number(application.processId())});
        QStringList shown;
        for (const QString& id : found.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const auto name = xdotoolOutputOnce({QStringLiteral("getwindowname"), id});
            const auto place = xdotoolOutputOnce({QStringLiteral("getwindowgeometry"), id});
            shown << QStringLiteral("%1 \"%2\" %3").arg(id, name.value_or(QString()),
                                                       place.value_or(QString()).simplified());
        }
        return shown.join(QStringLiteral("; "));
    }


    // The text of the window that has the keyboard (the panel), kept as a screenshot.
    QString panelText(const QString& screenshotName)
    {
        const auto frame = activeWindowFrame();
        if (!frame)
            return {};
        return joined(screenLines(*frame, screenshotName, 2, false));
    }

    // Opens the ScreenGrabs tab and selects the one take; what the panel shows once its detail is
    // there.
    QString showTake(const QString& screenshotName, const QString& expected)
    {
        // The review window is the program's too: the panel has the keyboard once another window
        // of the program has it.
        // Once the review is over, the panel and the notices of a step before have gone first:
        // Super+Space then shows the panel rather than putting away one still leaving.
        if (!visibleWindowNamed(QStringLiteral("Edit Recording"))
            && !QTest::qWaitFor([&] { return !applicationShowsAWindow(); }, kTimeoutMs)) {
            ADD_FAILURE() << "a window of the program stayed: " << shownWindows().toStdString() << "\n"
                          << log().toStdString();
            return {};
        }
        const std::optional<qulonglong> before = activeWindow();
        // The review is the program's too: the panel is the program's window in front that is not
        // the review (a moment with no window in front must not pass for the panel's).
        const std::optional<qulonglong> review = visibleWindowNamed(QStringLiteral("Edit Recording"));
        const auto panelInFront = [&] {
            const std::optional<qulonglong> active = activeWindow();
            return active && active != before && active != review && panelHasKeyboard();
        };
        // While a build begins the program may be slow to answer on a loaded machine.
        const bool opened = key(QStringLiteral("super+space")) && QTest::qWaitFor(panelInFront, 120000);
        if (!opened) {
            ADD_FAILURE() << "the panel never took the keyboard (in front before: "
                          << before.value_or(0) << ", now: " << activeWindow().value_or(0) << "): " << log().toStdString();
            return {};
        }
        panel = activeWindow();
        key(QStringLiteral("ctrl+3"));
        QString text;
        // Read until the grid shows; what the detail shows is judged below.
        if (!QTest::qWaitFor(
                [&] {
                    return activeWindow() == panel
                           && (text = panelText(screenshotName + QStringLiteral("-grid"))).contains(QStringLiteral("Recent"));
                },
                kTimeoutMs)) {
            ADD_FAILURE() << "the ScreenGrabs grid never showed: " << text.toStdString() << "\nwindows: "
                          << shownWindows().toStdString() << "\nin front: " << activeWindow().value_or(0) << "\n"
                          << log().toStdString();
            return text;
        }
        key(QStringLiteral("Down"));
        if (!QTest::qWaitFor([&] { return (text = panelText(screenshotName)).contains(expected); }, 60000))
            ADD_FAILURE() << "the take's detail never showed \"" << expected.toStdString() << "\": " << text.toStdString();
        return text;
    }

    static QByteArray fileBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString clipboard()
    {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
        if (!xclip.waitForFinished(kTimeoutMs))
            return {};
        return QString::fromUtf8(xclip.readAllStandardOutput());
    }

    // The panel's window, once it has shown.
    std::optional<qulonglong> panel;
    QProcess terminal;
    QProcess speaker;
};

TEST_F(AgentDocumentX11Test, ShareLocalMakesTheDocumentOfATakeWithSpeechAndATerminal)
{
    VL_REQUIRE_PACKAGE(QFile::exists(agentDocumentSpeech), "pocketsphinx-en-us", "the pocketsphinx test recording");
    VL_REQUIRE_PACKAGE(!QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty(), "xterm", "xterm");

    // A terminal in the middle of the screen, its lines in a large type as a user sets it.
    terminal.setProcessEnvironment(environment);
    QString script;
    for (const QString& line : agentDocumentTerminalLines)
        script += QStringLiteral("echo '%1'; ").arg(line);
    terminal.start(QStringLiteral("xterm"),
                   {QStringLiteral("-title"), QStringLiteral("vl-agent-terminal"), QStringLiteral("-fa"),
                    QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"), QStringLiteral("18"),
                    QStringLiteral("-geometry"), QStringLiteral("48x8+500+300"), QStringLiteral("-e"),
                    QStringLiteral("sh"), QStringLiteral("-c"), script + QStringLiteral("exec sleep 3600")});
    ASSERT_TRUE(QTest::qWaitFor([] { return visibleWindowNamed(QStringLiteral("vl-agent-terminal")).has_value(); },
                                kTimeoutMs))
        << "the terminal never showed";

    startApplication();
    ASSERT_TRUE(key(QStringLiteral("super+shift+5")));
    ASSERT_TRUE(logged(QStringLiteral("screencast picker opened"))) << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return applicationShowsAWindow(); }, kTimeoutMs)) << errors();
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(logged(QStringLiteral("screencast started target=display displays=1"), 60000)) << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return takes().size() == 1; }, kTimeoutMs)) << log().toStdString();
    const QString take = captures() + QLatin1Char('/') + takes().first();
    const QString movie = take + QStringLiteral("/video-1.mov");

    // The movie's clock starts at its first frame and sound heard before it is not in the take: on a
    // loaded machine that frame came seconds after the start and the whole sentence was lost. The
    // first fragment written holds that frame, so the words come after it.
    const qint64 opened = QFileInfo(movie).size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(movie).size() > opened; }, kTimeoutMs)) << log().toStdString();

    // Shortcuts pressed during the take (the terminal rings its bell; Alt and a letter, which
    // types nothing on Linux), for the document's list; and AltGr with a letter, which types.
    ASSERT_TRUE(key(QStringLiteral("ctrl+g")));
    ASSERT_TRUE(key(QStringLiteral("alt+f")));
    ASSERT_TRUE(key(QStringLiteral("ISO_Level3_Shift+q")));

    // The words into the microphone, as someone speaking; then two more fragments of the movie, so
    // that the sound after them is in the take too.
    QProcessEnvironment speakerEnvironment = QProcessEnvironment::systemEnvironment();
    speakerEnvironment.insert(QStringLiteral("PULSE_SERVER"), environment.value(QStringLiteral("PULSE_SERVER")));
    speaker.setProcessEnvironment(speakerEnvironment);
    speaker.start(QStringLiteral("pacat"), {QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                            QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"),
                                            QStringLiteral("-d"), QStringLiteral("micsink"), agentDocumentSpeech});
    ASSERT_TRUE(speaker.waitForFinished(60000)) << "pacat never finished";
    ASSERT_EQ(speaker.exitCode(), 0) << speaker.readAllStandardError().toStdString();
    for (int fragment = 0; fragment < 2; ++fragment) {
        const qint64 before = QFileInfo(movie).size();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(movie).size() > before; }, kTimeoutMs)) << log().toStdString();
    }
    ASSERT_TRUE(key(QStringLiteral("super+shift+6")));
    ASSERT_TRUE(logged(QStringLiteral("screencast stopped displays=1"), 60000)) << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(take + QStringLiteral("/meta.json")); }, kTimeoutMs))
        << log().toStdString();
    std::optional<qulonglong> review;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (review = visibleWindowNamed(QStringLiteral("Edit Recording"))).has_value(); },
                                kTimeoutMs))
        << log().toStdString();

    // While the review is open, the take's document waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == review; }, kTimeoutMs)) << "the review opens in front";
    QString text = showTake(QStringLiteral("agent-document-under-review"), QStringLiteral("recording window"));
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(text.contains(QStringLiteral("Finish in the recording window first"))) << text.toStdString();
    ASSERT_TRUE(key(QStringLiteral("ctrl+shift+c")));
    EXPECT_FALSE(QFileInfo::exists(take + QStringLiteral("/agent"))) << "nothing is prepared under review";
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() != panel; }, kTimeoutMs)) << "the panel stayed";
    // Activated and waited for: a request still pending when Return hides the window would bring it back.
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(*review)}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == review; }, kTimeoutMs)) << log().toStdString();
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visibleWindowNamed(QStringLiteral("Edit Recording")); }, kTimeoutMs))
        << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileBytes(take + QStringLiteral("/meta.json")).contains("\"review\""); },
                                kTimeoutMs))
        << log().toStdString();

    // Share Local: the quoted path goes to the clipboard and the document is prepared.
    text = showTake(QStringLiteral("agent-document-offered"), QStringLiteral("Share Local"));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(text.contains(QStringLiteral("Share Local"))) << text.toStdString();
    ASSERT_TRUE(key(QStringLiteral("ctrl+shift+c")));
    const QString document = take + QStringLiteral("/agent/recording.md");
    const QString quoted = QLatin1Char('\'') + document + QLatin1Char('\'');
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard() == quoted; }, kTimeoutMs))
        << clipboard().toStdString() << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(document); }, kTimeoutMs)) << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() != panel; }, kTimeoutMs)) << "the panel stayed";

    // The ready document's row. (The panel is not opened while the build runs: the notice of its
    // end may take the panel's place the moment it shows.)
    const QString source = take + QStringLiteral("/agent/source.json");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(source); }, 240000))
        << fileBytes(document).toStdString() << log().toStdString();
    text = showTake(QStringLiteral("agent-document-ready"), QStringLiteral("Your agent reads these files"));
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(text.contains(QStringLiteral("Your agent reads these files"))) << text.toStdString();

    // The Markdown has the spoken words; a frame's text file has the terminal's lines.
    const QString markdown = QString::fromUtf8(fileBytes(document));
    EXPECT_TRUE(markdown.contains(QStringLiteral("\n# Recording "))) << markdown.left(400).toStdString();
    // Heard through a sound server on a loaded machine the words blur or lose their start ("go for
    // it and leaders", "forward ten meters" were heard for "go forward ten meters"): the transcript
    // holds a timed line with words of the sentence.
    const QString transcript = markdown.section(QStringLiteral("## Transcript"), 1);
    static const QRegularExpression spoken(QStringLiteral("\\[0:0\\d\\] .*\\b(go|forward|ten|meters)\\b"));
    EXPECT_TRUE(spoken.match(transcript).hasMatch()) << markdown.toStdString();
    // The keys pressed read as Linux writes them, never in another system's symbols.
    EXPECT_TRUE(markdown.contains(QStringLiteral("pressed Ctrl+G"))) << markdown.toStdString();
    EXPECT_TRUE(markdown.contains(QStringLiteral("pressed Alt+F"))) << markdown.toStdString();
    for (const QString& symbol : {QStringLiteral("⌃"), QStringLiteral("⌥"), QStringLiteral("⌘"), QStringLiteral("⇧")})
        EXPECT_FALSE(markdown.contains(symbol)) << symbol.toStdString() << " in " << markdown.toStdString();
    // The take's input track keeps the same shortcuts in their stored form, and not the typing.
    const QJsonObject input = QJsonDocument::fromJson(fileBytes(take + QStringLiteral("/input-1.json"))).object();
    QList<QStringList> shortcuts;
    QString listed;
    for (const QJsonValue& shortcut : input.value(QStringLiteral("shortcuts")).toArray()) {
        QStringList keys;
        for (const QJsonValue& keyCap : shortcut.toObject().value(QStringLiteral("keys")).toArray())
            keys << keyCap.toString();
        shortcuts << keys;
        listed += keys.join(QString()) + QLatin1Char(' ');
    }
    EXPECT_TRUE(shortcuts.contains(QStringList{QStringLiteral("⌃"), QStringLiteral("G")})) << listed.toStdString();
    EXPECT_TRUE(shortcuts.contains(QStringList{QStringLiteral("⌥"), QStringLiteral("F")})) << listed.toStdString();
    const auto typedQ = [](const QStringList& keys) { return !keys.isEmpty() && keys.last() == QStringLiteral("Q"); };
    EXPECT_FALSE(std::any_of(shortcuts.begin(), shortcuts.end(), typedQ)) << "AltGr+Q is typing: " << listed.toStdString();
    QStringList jpegs;
    QString frameTexts;
    QDirIterator frames(take + QStringLiteral("/agent/frames"), QDir::Files);
    while (frames.hasNext()) {
        const QString file = frames.next();
        if (file.endsWith(QStringLiteral(".jpg"))) {
            EXPECT_TRUE(fileBytes(file).startsWith("\xFF\xD8\xFF")) << file.toStdString() << " is not a JPEG";
            jpegs << file;
        } else if (file.endsWith(QStringLiteral(".txt"))) {
            frameTexts += QString::fromUtf8(fileBytes(file));
        }
    }
    EXPECT_FALSE(jpegs.isEmpty()) << markdown.toStdString();
    for (const QString& line : agentDocumentTerminalLines)
        EXPECT_TRUE(frameTexts.contains(line)) << line.toStdString() << " not in:\n" << frameTexts.toStdString();

    // source.json names the movie as it is on disk: its size and its change time to the nanosecond.
    const QJsonObject sourceObject = QJsonDocument::fromJson(fileBytes(source)).object();
    const QJsonArray videos = sourceObject.value(QStringLiteral("videos")).toArray();
    ASSERT_EQ(videos.size(), 1) << fileBytes(source).toStdString();
    const QJsonObject video = videos.first().toObject();
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(movie).constData(), &status), 0);
    EXPECT_EQ(video.value(QStringLiteral("file")).toString(), QStringLiteral("video-1.mov"));
    EXPECT_EQ(video.value(QStringLiteral("size")).toDouble(), double(status.st_size));
    EXPECT_EQ(video.value(QStringLiteral("modified")).toDouble(),
              double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9);
    EXPECT_EQ(application.state(), QProcess::Running) << log().toStdString();
}

// A new take starts while the agent document of the last one is being built: the build gives way
// to it, and the document's page says why it stopped.
TEST_F(AgentDocumentX11Test, ANewTakeStopsTheBuildOfADocument)
{
    startApplication();
    const auto record = [&](int seconds) {
        const qsizetype started = log().count(QStringLiteral("screencast started target=display displays=1"));
        ASSERT_TRUE(key(QStringLiteral("super+shift+5")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return applicationShowsAWindow(); }, kTimeoutMs)) << errors();
        ASSERT_TRUE(key(QStringLiteral("Return")));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return log().count(QStringLiteral("screencast started target=display displays=1")) > started; }, 60000))
            << log().toStdString();
        QElapsedTimer recording;
        recording.start();
        // The user records on for that long.
        ASSERT_TRUE(QTest::qWaitFor([&] { return recording.elapsed() >= seconds * 1000; }, (seconds + 60) * 1000));
    };
    // A take of a minute full of speech, saved from its review: its transcript takes a while.
    VL_REQUIRE_PACKAGE(QFile::exists(agentDocumentSpeech), "pocketsphinx-en-us", "the pocketsphinx test recording");
    QProcessEnvironment speakerEnvironment = QProcessEnvironment::systemEnvironment();
    speakerEnvironment.insert(QStringLiteral("PULSE_SERVER"), environment.value(QStringLiteral("PULSE_SERVER")));
    speaker.setProcessEnvironment(speakerEnvironment);
    speaker.start(QStringLiteral("sh"),
                  {QStringLiteral("-c"),
                   QStringLiteral("for i in $(seq 1 30); do pacat --raw --format=s16le --rate=16000 --channels=1 -d micsink '%1' || exit 1; done")
                       .arg(agentDocumentSpeech)});
    ASSERT_NO_FATAL_FAILURE(record(60));
    stopProcess(speaker);
    const qsizetype stopped = log().count(QStringLiteral("screencast stopped displays=1"));
    ASSERT_TRUE(key(QStringLiteral("super+shift+6")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().count(QStringLiteral("screencast stopped displays=1")) > stopped; }, 60000))
        << log().toStdString();
    ASSERT_EQ(takes().size(), 1);
    const QString take = captures() + QLatin1Char('/') + takes().first();
    ASSERT_TRUE(reviewInFront()) << log().toStdString();
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileBytes(take + QStringLiteral("/meta.json")).contains("\"review\""); },
                                kTimeoutMs))
        << log().toStdString();

    // Share Local starts the build; a new take starts at once.
    static_cast<void>(showTake(QStringLiteral("agent-document-before-a-new-take"), QStringLiteral("Share Local")));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(key(QStringLiteral("ctrl+shift+c")));
    const QString document = take + QStringLiteral("/agent/recording.md");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(document); }, kTimeoutMs)) << log().toStdString();
    ASSERT_FALSE(QFile::exists(take + QStringLiteral("/agent/source.json"))) << "the build is under way";
    // The panel put away, as a user does before recording.
    if (activeWindow() == panel) {
        ASSERT_TRUE(key(QStringLiteral("Escape")));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !applicationShowsAWindow(); }, kTimeoutMs)) << "the panel stayed";
    ASSERT_NO_FATAL_FAILURE(record(0));
    ASSERT_FALSE(QFile::exists(take + QStringLiteral("/agent/source.json")))
        << "the build ended before the new take began: " << fileBytes(document).left(300).toStdString();

    // The build stopped for the take: its page says so, and no document was made.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return fileBytes(document).contains("Preparing this recording stopped because a new recording started."); },
        120000))
        << fileBytes(document).toStdString() << log().toStdString();
    EXPECT_FALSE(QFile::exists(take + QStringLiteral("/agent/source.json")));
    ASSERT_TRUE(key(QStringLiteral("super+shift+6")));
    EXPECT_EQ(application.state(), QProcess::Running) << log().toStdString();
}

} // namespace
} // namespace vl::test
