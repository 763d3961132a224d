#include "agentdocs/agent_document_json.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace vl::agentdocs {
namespace {

AgentDocumentContent jsonContent()
{
    AgentDocumentContent content;
    content.facts.startedAt = QDateTime(QDate(2025, 3, 4), QTime(8, 15, 7), Qt::UTC);
    content.facts.preparedAt = content.facts.startedAt;
    content.facts.timeZone = QTimeZone(3600);
    content.facts.duration = 62.3;
    content.facts.displays = {{1920, 1080}, {1280, 800}};
    content.facts.version = QStringLiteral("1.0");
    content.transcript.lines = {RecordingTranscriptLine::speech(1.25, 2.0, QStringLiteral("open https://a.io now")),
                                RecordingTranscriptLine::gap(3, 4, RecordingTranscriptGap::noSpeech)};
    return content;
}

ReadFrame readAt(int ms, int display, const QString& image, std::optional<FramePixelSize> size = std::nullopt)
{
    ReadFrame frame;
    frame.frame = {ms, display, FrameImportance::timer};
    frame.image = QStringLiteral("/tmp/agent/frames/") + image;
    frame.size = size;
    return frame;
}

TEST(AgentDocumentJSONTest, PlainRecordingWithoutInputOrModel)
{
    AgentDocumentJSON::Sources sources{jsonContent(), {{1250, QStringLiteral("Starts")}, {1249, QStringLiteral("Early")}}, {}, {}};
    sources.content.frames.frames = {readAt(5000, 2, QStringLiteral("f1.jpg"))};
    const AgentDocumentJSON form = AgentDocumentJSON::make(sources);
    const QJsonObject& o = form.object;
    EXPECT_EQ(o.value(QStringLiteral("format")).toString(), QStringLiteral("vellumet-agent-document"));
    EXPECT_EQ(o.value(QStringLiteral("version")).toInt(), 1);
    EXPECT_TRUE(o.value(QStringLiteral("input")).toArray().isEmpty());
    EXPECT_TRUE(o.value(QStringLiteral("events")).toArray().isEmpty());
    EXPECT_FALSE(o.contains(QStringLiteral("inputFormat")));
    EXPECT_FALSE(o.contains(QStringLiteral("summary")));
    EXPECT_TRUE(o.value(QStringLiteral("asks")).toArray().isEmpty());
    EXPECT_EQ(o.value(QStringLiteral("missing")).toArray().first().toString(),
              QStringLiteral("Clicks and pointer positions aren't recorded."));
    EXPECT_EQ(AgentDocumentJSON::notices(sources.content).size(), 4);
    EXPECT_EQ(o.value(QStringLiteral("recorded")).toString(), QStringLiteral("2025-03-04T09:15:07+01:00"));
    EXPECT_EQ(o.value(QStringLiteral("lengthSeconds")).toDouble(), 62.3);
    EXPECT_EQ(o.value(QStringLiteral("length")).toString(), QStringLiteral("1:02.3"));
    const QJsonArray chapters = o.value(QStringLiteral("chapters")).toArray();
    EXPECT_EQ(chapters.at(0).toObject().value(QStringLiteral("seconds")).toDouble(), 1.3);
    EXPECT_EQ(chapters.at(1).toObject().value(QStringLiteral("seconds")).toDouble(), 1.2);
    // Display 1 has no read frame, display 2's frame has no size: neither has frame keys.
    for (const QJsonValue& display : o.value(QStringLiteral("displays")).toArray()) {
        EXPECT_FALSE(display.toObject().contains(QStringLiteral("frameWidth")));
        EXPECT_TRUE(display.toObject().value(QStringLiteral("read")).toBool());
    }
    const QJsonObject line = o.value(QStringLiteral("transcript")).toArray().at(0).toObject();
    EXPECT_EQ(line.value(QStringLiteral("seconds")).toDouble(), 1.3);
    EXPECT_EQ(line.value(QStringLiteral("text")).toString(), QStringLiteral("open https[:]//a[.]io now"));
    EXPECT_EQ(o.value(QStringLiteral("framesChosen")).toString(),
              QStringLiteral("Frames are taken at chapter starts, where the screen changes, and where the speaker says "
                             "\"this\", \"here\", or \"button\", and at least every 15 seconds while the screen keeps "
                             "changing. Each frame's text file has every line read from it, in reading order."));
    const QString text = form.text();
    EXPECT_TRUE(text.endsWith(QStringLiteral("}\n")));
    EXPECT_FALSE(text.endsWith(QStringLiteral("\n\n")));
    EXPECT_TRUE(text.indexOf(QStringLiteral("\"about\"")) < text.indexOf(QStringLiteral("\"asks\"")));
    EXPECT_TRUE(text.indexOf(QStringLiteral("\"transcript\"")) < text.indexOf(QStringLiteral("\"version\"")));
}

TEST(AgentDocumentJSONTest, FramesDisplaysAsksAndInputsCarryTheirOptionalKeys)
{
    AgentDocumentJSON::Sources sources{jsonContent(), {}, {}, {}};
    AgentDocumentContent& content = sources.content;
    content.displaysLeftAsRecorded = {2};
    content.frames.frames = {readAt(1000, 1, QStringLiteral("a.jpg")), readAt(3000, 1, QStringLiteral("b.jpg"), FramePixelSize{836, 470}),
                             readAt(5000, 1, QStringLiteral("c.jpg"), FramePixelSize{1, 1})};
    content.ai = AgentDocumentAIParts{};
    content.ai->summary = QStringLiteral("<!-- only markup -->");
    content.ai->asks = {{QStringLiteral("Fix it"), QStringLiteral("fix this"), 2000},
                        {QStringLiteral("Later"), QStringLiteral("q"), 9000}};
    AgentDocumentContent::InputTrack track;
    track.display = 1;
    track.file = QStringLiteral("input-1.json");
    track.clicksSaved = true;
    content.inputTracks = {track};
    AgentDocumentContent::InputTrack silent;
    silent.display = 3;
    silent.file = QStringLiteral("input-3.json");
    sources.inputs = {{track, QJsonArray{QJsonObject{{QStringLiteral("kind"), QStringLiteral("click")}}}, 4},
                      {silent, QJsonArray{QJsonObject{{QStringLiteral("kind"), QStringLiteral("shortcut")}}}, 0}};
    sources.frames = {{content.frames.frames[0].frame, QStringLiteral("frames/a.jpg"), QStringLiteral("frames/a.txt"), 3,
                       QStringLiteral("fix this"), std::nullopt},
                      {content.frames.frames[1].frame, QStringLiteral("frames/b.jpg"), std::nullopt, 0, std::nullopt,
                       std::nullopt}};
    const AgentDocumentJSON form = AgentDocumentJSON::make(sources);
    const QJsonObject& o = form.object;

    EXPECT_FALSE(o.contains(QStringLiteral("summary")));
    EXPECT_EQ(AgentDocumentJSON::notices(content).size(), 6);
    const QJsonArray asks = o.value(QStringLiteral("asks")).toArray();
    // 2000 ms lies exactly between the frames at 1000 and 3000: the earlier one in order wins.
    EXPECT_EQ(asks.at(0).toObject().value(QStringLiteral("frame")).toString(), QStringLiteral("frames/a.jpg"));
    EXPECT_EQ(asks.at(1).toObject().value(QStringLiteral("frame")).toString(), QStringLiteral("frames/c.jpg"));
    EXPECT_TRUE(o.value(QStringLiteral("framesChosen")).toString().contains(QStringLiteral(" at what the speaker seemed to ask for, where the screen changes, at clicks,")));

    const QJsonArray displays = o.value(QStringLiteral("displays")).toArray();
    EXPECT_EQ(displays.at(0).toObject().value(QStringLiteral("frameWidth")).toInt(), 836);
    EXPECT_EQ(displays.at(0).toObject().value(QStringLiteral("frameHeight")).toInt(), 470);
    EXPECT_FALSE(displays.at(1).toObject().value(QStringLiteral("read")).toBool());

    const QJsonArray frames = o.value(QStringLiteral("frames")).toArray();
    EXPECT_EQ(frames.at(0).toObject().value(QStringLiteral("textFile")).toString(), QStringLiteral("frames/a.txt"));
    EXPECT_FALSE(frames.at(1).toObject().contains(QStringLiteral("textFile")));
    EXPECT_FALSE(frames.at(1).toObject().contains(QStringLiteral("said")));
    EXPECT_EQ(frames.at(1).toObject().value(QStringLiteral("linesRead")).toInt(), 0);

    const QJsonArray input = o.value(QStringLiteral("input")).toArray();
    EXPECT_EQ(input.at(0).toObject().value(QStringLiteral("file")).toString(), QStringLiteral("../input-1.json"));
    EXPECT_EQ(input.at(0).toObject().value(QStringLiteral("saved")).toString(), QStringLiteral("clicks were saved; shortcuts weren't"));
    EXPECT_EQ(input.at(0).toObject().value(QStringLiteral("moreInFile")).toInt(), 4);
    EXPECT_EQ(input.at(1).toObject().value(QStringLiteral("saved")).toString(),
              QStringLiteral("clicks and shortcuts weren't saved, only the pointer's path"));
    EXPECT_FALSE(input.at(1).toObject().value(QStringLiteral("clicksSaved")).toBool());
    EXPECT_EQ(o.value(QStringLiteral("events")).toArray().size(), 2);
    EXPECT_TRUE(o.contains(QStringLiteral("inputFormat")));

    const QString text = form.text();
    EXPECT_TRUE(text.contains(QStringLiteral("\"../input-1.json\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"frames/a.jpg\"")));
    EXPECT_EQ(AgentDocumentJSON::savedPhrase(true, true), QStringLiteral("clicks and shortcuts were saved"));
    EXPECT_EQ(AgentDocumentJSON::savedPhrase(false, true), QStringLiteral("shortcuts were saved; clicks weren't"));
}

TEST(AgentDocumentJSONTest, BrokenRecogniserTextStillGivesTheWholeForm)
{
    AgentDocumentContent content = jsonContent();
    content.transcript.lines = {RecordingTranscriptLine::speech(0, 1, QStringLiteral("ok ") + QChar(0xD800) + QStringLiteral(" end"))};
    const QString text = AgentDocumentJSON::make({content, {}, {}, {}}).text();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    const QString said = document.object().value(QStringLiteral("transcript")).toArray().at(0).toObject().value(QStringLiteral("text")).toString();
    EXPECT_TRUE(said.startsWith(QStringLiteral("ok ")));
    EXPECT_TRUE(said.endsWith(QStringLiteral(" end")));
}

} // namespace
} // namespace vl::agentdocs
