#include "agentdocs/agent_document_content.h"
#include "agentdocs/agent_document_times.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::agentdocs {
namespace {

using platform::RecordingAudioSource;
using Track = AgentDocumentContent::InputTrack;

const QString ellipsisMark = QString(QChar(0x2026));

TEST(AgentDocumentTimesTest, TimeTextsRoundAndSwitchFormsAtTheirEdges)
{
    struct Case {
        int ms;
        const char* timestamp;
        const char* tenths;
        const char* length;
    };
    const std::vector<Case> cases = {
        {0, "0:00", "0:00.0", "0.0 s"},
        {-1, "0:00", "0:00.0", "0.0 s"},
        {-5, "0:00", "0:00.0", "0.0 s"},
        {12345, "0:12", "0:12.3", "12.3 s"},
        {59949, "0:59", "0:59.9", "59.9 s"},
        {59950, "0:59", "1:00.0", "1:00.0"},
        {62300, "1:02", "1:02.3", "1:02.3"},
        {3599949, "59:59", "59:59.9", "59:59.9"},
        {3599950, "59:59", "1:00:00.0", "1:00:00.0"},
        {3599999, "59:59", "1:00:00.0", "1:00:00.0"},
        {3600000, "1:00:00", "1:00:00.0", "1:00:00.0"},
        {3723400, "1:02:03", "1:02:03.4", "1:02:03.4"},
        {2147483647, "596:31:23", "596:31:23.6", "596:31:23.6"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timestampText(c.ms), QString::fromUtf8(c.timestamp)) << c.ms;
        EXPECT_EQ(tenthsClockText(c.ms), QString::fromUtf8(c.tenths)) << c.ms;
        EXPECT_EQ(lengthText(c.ms), QString::fromUtf8(c.length)) << c.ms;
    }
    EXPECT_EQ(tenthsSeconds(1234), 1.2);
    EXPECT_EQ(tenthsSeconds(1250), 1.3);
    EXPECT_EQ(tenthsSeconds(1249), 1.2);
    EXPECT_EQ(tenthsSeconds(-5), 0.0);
    EXPECT_EQ(groupedCount(1234), QStringLiteral("1,234"));
    EXPECT_EQ(groupedCount(999), QStringLiteral("999"));
    EXPECT_EQ(groupedCount(1234567), QStringLiteral("1,234,567"));
}

TEST(AgentDocumentTimesTest, DatesAreWrittenInTheDocumentsZone)
{
    const QDateTime at(QDate(2025, 3, 4), QTime(8, 15, 7), Qt::UTC);
    const QTimeZone plusOne(3600);
    const QTimeZone minusHalf(-(5 * 3600 + 30 * 60));
    EXPECT_EQ(posixDateText(at, plusOne, QStringLiteral("yyyy-MM-dd HH:mm")), QStringLiteral("2025-03-04 09:15"));
    EXPECT_EQ(posixDateText(at, plusOne, QStringLiteral("'UTC'xxxxx")), QStringLiteral("UTC+01:00"));
    EXPECT_EQ(posixDateText(at, minusHalf, QStringLiteral("'UTC'xxxxx")), QStringLiteral("UTC-05:30"));
    EXPECT_EQ(posixDateText(at, QTimeZone::utc(), QStringLiteral("'UTC'xxxxx")), QStringLiteral("UTC+00:00"));
    EXPECT_EQ(posixDateText(at, minusHalf, QStringLiteral("yyyy-MM-dd")), QStringLiteral("2025-03-04"));
    EXPECT_EQ(internetDateTimeText(at, plusOne), QStringLiteral("2025-03-04T09:15:07+01:00"));
    EXPECT_EQ(internetDateTimeText(at, QTimeZone::utc()), QStringLiteral("2025-03-04T08:15:07Z"));
}

AgentDocumentContent plainContent()
{
    AgentDocumentContent content;
    content.facts.startedAt = QDateTime(QDate(2025, 3, 4), QTime(8, 15, 7), Qt::UTC);
    content.facts.preparedAt = QDateTime(QDate(2025, 3, 5), QTime(23, 30), Qt::UTC);
    content.facts.timeZone = QTimeZone(3600);
    content.facts.duration = 62.3;
    content.facts.displays = {{1920, 1080}, {1280, 800}};
    content.facts.version = QStringLiteral("1.4.2");
    content.transcript.source = RecordingAudioSource::microphone;
    content.transcript.language = QStringLiteral("en");
    content.transcript.lines = {RecordingTranscriptLine::speech(1.0, 2.5, QStringLiteral("hello there"))};
    return content;
}

TEST(AgentDocumentContentTest, FactsParagraphNamesTheTakeInItsZone)
{
    AgentDocumentContent content = plainContent();
    content.facts.appName = QStringLiteral("Terminal");
    content.facts.domain = QStringLiteral("docs.example.com");
    EXPECT_EQ(content.title(), QStringLiteral("Recording 2025-03-04 09:15"));
    EXPECT_EQ(content.factsText(),
              QStringLiteral("Recorded 2025-03-04 09:15 (UTC+01:00), 1:02.3 long, 2 displays. Speech from the microphone, "
                             "in English. App at the start: Terminal, docs.example[.]com. Prepared by Vellumet 1.4.2 on "
                             "2025-03-06."));

    struct Case {
        const char* name;
        QList<AgentDocumentContent::Facts::Size> displays;
        std::optional<QString> appName;
        std::optional<QString> domain;
        const char* expectedPart;
        bool present;
    };
    const std::vector<Case> cases = {
        {"one display", {{10, 10}}, std::nullopt, std::nullopt, " 1 display.", true},
        {"no display", {}, std::nullopt, std::nullopt, " 0 displays.", true},
        {"no names", {}, QString(), std::nullopt, "App at the start", false},
        {"markup only name", {}, QStringLiteral("<b></b>"), QStringLiteral("   "), "App at the start", false},
        {"domain only", {}, std::nullopt, QStringLiteral("site"), "App at the start: site.", true},
    };
    for (const Case& c : cases) {
        AgentDocumentContent variant = plainContent();
        variant.facts.displays = c.displays;
        variant.facts.appName = c.appName;
        variant.facts.domain = c.domain;
        EXPECT_EQ(variant.factsText().contains(QString::fromUtf8(c.expectedPart)), c.present) << c.name;
    }
    // A long application name keeps 79 characters, loses its trailing spaces and ends in the ellipsis.
    AgentDocumentContent longName = plainContent();
    longName.facts.appName = QString(78, QLatin1Char('n')) + QStringLiteral(" ") + QString(21, QLatin1Char('x'));
    EXPECT_TRUE(longName.factsText().contains(QStringLiteral("App at the start: ") + QString(78, QLatin1Char('n'))
                                              + ellipsisMark + QStringLiteral(".")));
    longName.ai = AgentDocumentAIParts{};
    longName.ai->title = QStringLiteral("Fix <i>the</i> login at evil.com");
    EXPECT_EQ(longName.title(), QStringLiteral("Fix the login at evil[.]com"));
}

TEST(AgentDocumentContentTest, SoundSentenceFollowsTheTranscript)
{
    struct Case {
        const char* name;
        std::optional<RecordingAudioSource> source;
        std::optional<QString> language;
        QList<RecordingTranscriptLine> lines;
        const char* expected;
    };
    const auto speech = RecordingTranscriptLine::speech(0, 1, QStringLiteral("hi"));
    const auto noAudio = RecordingTranscriptLine::gap(0, 5, RecordingTranscriptGap::noAudio);
    const auto noSpeech = RecordingTranscriptLine::gap(0, 5, RecordingTranscriptGap::noSpeech);
    const std::vector<Case> cases = {
        {"microphone", RecordingAudioSource::microphone, std::nullopt, {speech}, "Speech from the microphone."},
        {"system audio in German", RecordingAudioSource::systemAudio, QStringLiteral("de"), {speech},
         "Speech from the computer\u2019s sound, in German."},
        {"first track, unknown language", std::nullopt, QStringLiteral("zz"), {speech}, "Speech from the first sound track."},
        {"gaps with no audio", std::nullopt, std::nullopt, {noSpeech, noAudio}, "No sound was recorded."},
        {"no speech", RecordingAudioSource::microphone, std::nullopt, {noSpeech}, "No speech was heard."},
        {"no lines", std::nullopt, std::nullopt, {}, "No speech was heard."},
    };
    for (const Case& c : cases) {
        AgentDocumentContent content = plainContent();
        content.transcript = {c.language, c.source, c.lines};
        EXPECT_EQ(content.soundSentence(), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST(AgentDocumentContentTest, MissingSentencesComeInTheirOrder)
{
    AgentDocumentContent content = plainContent();
    content.displaysWithoutInput = {2};
    content.transcript.lines.append(RecordingTranscriptLine::gap(0, 5, RecordingTranscriptGap::noAudio));
    EXPECT_EQ(content.missing(), QStringList({QStringLiteral("Clicks and pointer positions aren't recorded."),
                                              QStringLiteral("No sound was recorded, so there's no transcript.")}));

    Track withoutClicks;
    withoutClicks.shortcutsSaved = true;
    Track withoutEither;
    withoutEither.display = 3;
    content.inputTracks = {withoutClicks, withoutEither};
    content.displaysWithoutInput = {2, 4};
    content.untranscribed = RecordingAudioSource::systemAudio;
    content.transcript.lines = {RecordingTranscriptLine::gap(61.0, 3725.4, RecordingTranscriptGap::repeatedLine),
                                RecordingTranscriptLine::gap(0, 1, RecordingTranscriptGap::trackLabelsDisagree),
                                RecordingTranscriptLine::gap(0, 1, RecordingTranscriptGap::noSpeech)};
    content.displaysLeftAsRecorded = {5};
    content.frames.skipped = 1234;
    ReadFrame unread;
    ReadFrame empty;
    empty.text = QList<FrameTextLine>{};
    content.frames.frames = {unread, empty};
    content.ai = AgentDocumentAIParts{};
    content.ai->gaps = {QStringLiteral("See https://x.io")};
    EXPECT_EQ(content.missing(),
              QStringList({
                  QStringLiteral("Clicks weren't saved: Vellumet couldn't listen to the mouse."),
                  QStringLiteral("Shortcuts weren't saved: Vellumet couldn't listen to the keyboard, which needs Key "
                                 "and Pointer Reading."),
                  QStringLiteral("Display 2 has no clicks or pointer positions."),
                  QStringLiteral("Display 4 has no clicks or pointer positions."),
                  QStringLiteral("System audio wasn't transcribed."),
                  QStringLiteral("From 1:01 to 1:02:05 the transcript repeated one line, so it's kept once."),
                  QStringLiteral("The recording's list of sound tracks didn't match its file, so its first sound track "
                                 "was transcribed."),
                  QStringLiteral("No speech was heard, so there's no transcript."),
                  QStringLiteral("Display 5 isn't read: an edit left its video as recorded, so its times don't match the "
                                 "other displays."),
                  QStringLiteral("1,234 frames couldn't be read from the video."),
                  QStringLiteral("The text on 1 frame couldn't be read."),
                  QStringLiteral("See https[:]//x[.]io"),
              }));
}

TEST(AgentDocumentContentTest, SpokenLinesSkipGapsAndNeverEndBeforeTheyStart)
{
    AgentDocumentContent content = plainContent();
    content.transcript.lines = {RecordingTranscriptLine::speech(2.0, 1.0, QStringLiteral("backwards")),
                                RecordingTranscriptLine::gap(0, 1, RecordingTranscriptGap::noSpeech),
                                RecordingTranscriptLine::speech(-1.0, 0.0004, QStringLiteral("<b>raw</b>"))};
    const QList<AgentDocumentContent::SpokenLine> expected = {{2000, 2000, QStringLiteral("backwards")},
                                                              {0, 0, QStringLiteral("<b>raw</b>")}};
    EXPECT_EQ(content.spokenLines(), expected);
}

TEST(AgentDocumentContentTest, InputFilesBecomeTracksAsFarAsTheyCanBeRead)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto write = [&](const QString& name, const QByteArray& data) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return folder.filePath(name);
    };
    const QByteArray whole = R"({"clicks":[{"button":"left","phase":"down","time":1.2345,"x":10,"y":20},
        {"button":"left","phase":"up","time":1.3,"x":10,"y":20},{"button":"right","phase":"down","time":2,"x":1,"y":2}],
        "clicksSaved":true,"framesPerSecond":30,"height":1080,"pointer":[[0,1,1]],
        "shortcuts":[{"keys":["⌘","C"],"name":"Copy","time":3}],"shortcutsSaved":false,"version":1,
        "video":"video-1.mov","width":1920})";
    const std::optional<Track> track = Track::read(1, write(QStringLiteral("input-1.json"), whole));
    ASSERT_TRUE(track);
    EXPECT_EQ(track->file, QStringLiteral("input-1.json"));
    EXPECT_EQ(track->width, 1920);
    EXPECT_EQ(track->clicks.size(), 3);
    EXPECT_EQ(track->shortcuts.value(0).name, QStringLiteral("Copy"));
    EXPECT_EQ(track->clickTimes(), QList<int>({1235, 2000}));

    Track hidden = *track;
    hidden.clicksSaved = false;
    EXPECT_TRUE(hidden.clickTimes().isEmpty());

    struct Case {
        const char* name;
        QByteArray data;
        bool yieldsTrack;
        bool flagsOnly;
    };
    const std::vector<Case> cases = {
        {"flags only", R"({"clicksSaved":true,"shortcutsSaved":true})", true, true},
        {"unknown button", QByteArray(whole).replace("\"right\"", "\"middle\""), true, true},
        {"not JSON", "clicks", false, false},
        {"array", "[]", false, false},
        {"flag of the wrong type", R"({"clicksSaved":1,"shortcutsSaved":true})", false, false},
    };
    for (const Case& c : cases) {
        const std::optional<Track> read = Track::read(2, write(QStringLiteral("input-2.json"), c.data));
        EXPECT_EQ(read.has_value(), c.yieldsTrack) << c.name;
        if (read && c.flagsOnly) {
            EXPECT_EQ(read->display, 2) << c.name;
            EXPECT_EQ(read->width, 0) << c.name;
            EXPECT_TRUE(read->clicks.isEmpty()) << c.name;
        }
    }
    EXPECT_FALSE(Track::read(1, std::nullopt));
    EXPECT_FALSE(Track::read(1, folder.filePath(QStringLiteral("absent.json"))));
}

} // namespace
} // namespace vl::agentdocs
