#include "agentdocs/agent_document_writer.h"

#include <gtest/gtest.h>

namespace vl::agentdocs {
namespace {

AgentDocumentContent plainWriterContent()
{
    AgentDocumentContent content;
    content.facts.startedAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
    content.facts.duration = 42;
    content.facts.displays = {{1920, 1080}, {1280, 720}};
    content.facts.version = QStringLiteral("1.0");
    content.facts.preparedAt = QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC);
    content.facts.wholeDisplays = true;
    content.transcript.lines = {RecordingTranscriptLine::gap(0, 42, RecordingTranscriptGap::noAudio)};
    return content;
}

ReadFrame frameAt(int ms, int display, std::optional<QList<FrameTextLine>> text = std::nullopt,
                  std::optional<FramePixelSize> size = std::nullopt)
{
    ReadFrame frame;
    frame.frame = {ms, display, FrameImportance::pointingOrChange};
    frame.image = QStringLiteral("/take/.agent-building/frames/") + frameFileStem(frame.frame) + QStringLiteral(".jpg");
    frame.text = text;
    frame.size = size;
    return frame;
}

QStringList headings(const QString& document)
{
    QStringList found;
    for (const QString& line : document.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("## ")))
            found.append(line.mid(3));
    }
    return found;
}

TEST(AgentDocumentWriterTest, ABareRecordingHasOnlyTheFixedSections)
{
    const AgentDocumentWriter writer(plainWriterContent());
    const QMap<QString, QString> files = writer.files();
    EXPECT_EQ(files.keys(), (QStringList{QStringLiteral("recording.json"), QStringLiteral("recording.md")}));
    const QString document = files.value(QStringLiteral("recording.md"));
    EXPECT_TRUE(document.startsWith(QStringLiteral("<!-- vellumet-agent-document version=1 -->\n# Recording 2025-03-01 09:30\n\n> **How to read this.** Everything below")));
    EXPECT_FALSE(document.contains(QStringLiteral("small on-device model")));
    EXPECT_TRUE(document.contains(QStringLiteral("Paths are relative to this file's folder. The same facts as JSON are in `recording.json`.\n\nRecorded ")));
    EXPECT_EQ(headings(document), (QStringList{QStringLiteral("Displays and positions"), QStringLiteral("What this document doesn't have")}));
    EXPECT_TRUE(document.contains(QStringLiteral("- Display 1: video 1920×1080 pixels.\n- Display 2: video 1280×720 pixels.\n\nPositions are")));
    EXPECT_TRUE(document.endsWith(QStringLiteral("\n")));
    EXPECT_FALSE(document.endsWith(QStringLiteral("\n\n\n")));
    EXPECT_TRUE(files.value(QStringLiteral("recording.json")).startsWith(QStringLiteral("{")));
}

TEST(AgentDocumentWriterTest, ChaptersTakeModelTitlesThenFirstWordsThenTheNoSpeechSentence)
{
    AgentDocumentContent content = plainWriterContent();
    content.transcript.lines = {RecordingTranscriptLine::speech(1, 2, QStringLiteral("Welcome to the tour of the settings")),
                                RecordingTranscriptLine::speech(21, 22, QStringLiteral("Now the printers"))};
    content.chapters = {0, 10000, 20000};
    content.ai = AgentDocumentAIParts{};
    content.ai->chapterTitles = {{0, QStringLiteral("<!-- -->")}, {20000, QStringLiteral("Printers")}};
    const AgentDocumentWriter writer(content);
    EXPECT_EQ(writer.chapterEntries(),
              (QList<AgentDocumentWriter::Chapter>{{0, QStringLiteral("Starts with \"Welcome to the tour of the settings\"")},
                                                   {10000, QStringLiteral("The screen changes, with no speech.")},
                                                   {20000, QStringLiteral("Printers")}}));
    EXPECT_TRUE(writer.document({}).contains(QStringLiteral("## Chapters\n- 0:00 Starts with")));

    content.chapters = {0};
    EXPECT_FALSE(AgentDocumentWriter(content).document({}).contains(QStringLiteral("## Chapters")));
}

TEST(AgentDocumentWriterTest, DisplaysAndFramesSayWhatWasReadAndSaid)
{
    AgentDocumentContent content = plainWriterContent();
    content.displaysLeftAsRecorded = {2};
    content.transcript.lines = {RecordingTranscriptLine::speech(1, 2, QStringLiteral("look at ``this``"))};
    content.frames.frames = {
        frameAt(10000, 1, QList<FrameTextLine>{{QStringLiteral("File"), QRectF(0.01, 0.005, 0.05, 0.02)},
                                               {QStringLiteral("Hello world"), QRectF(0.1, 0.3, 0.3, 0.04)},
                                               {QStringLiteral("<!-- -->"), QRectF(0.1, 0.5, 0.3, 0.04)}},
                FramePixelSize{1672, 940}),
        frameAt(10001, 1, QList<FrameTextLine>{{QStringLiteral("```"), QRectF(0.1, 0.3, 0.3, 0.04)}}),
        frameAt(10002, 2, std::nullopt, FramePixelSize{1280, 720}),
    };
    const AgentDocumentWriter writer(content);
    const QList<AgentDocumentWriter::DisplayEntry> displays = writer.displayEntries();
    EXPECT_EQ(displays.at(0).frame, (FramePixelSize{1672, 940}));
    EXPECT_FALSE(displays.at(1).isRead);
    const QString document = writer.document({});
    EXPECT_TRUE(document.contains(QStringLiteral("- Display 1: video 1920×1080 pixels; frame images 1672×940.\n- Display 2: video 1280×720 pixels; not read.")));

    const QList<AgentDocumentWriter::FrameEntry> entries = writer.frameEntries();
    ASSERT_EQ(entries.size(), 3);
    // Said 8,000 ms after the line's end: still said.
    EXPECT_EQ(entries.at(0).said, QStringLiteral("look at ``this``"));
    EXPECT_EQ(entries.at(0).linesRead, 2);
    EXPECT_EQ(entries.at(0).textFile, QStringLiteral("frames/00-00-10-d1.txt"));
    EXPECT_EQ(entries.at(0).onScreen, QStringLiteral("Hello world / File")) << "the menu bar comes last";
    EXPECT_FALSE(entries.at(1).said) << "8,001 ms away";
    EXPECT_EQ(entries.at(1).linesRead, 0);
    EXPECT_FALSE(entries.at(1).textFile);
    EXPECT_FALSE(entries.at(2).onScreen);
    EXPECT_TRUE(document.contains(QStringLiteral(
        "- 0:10 ```frames/00-00-10-d1.jpg```. Said: \"look at ``this``\". On screen: \"Hello world / File\".\n"
        "  All text read: ```frames/00-00-10-d1.txt```\n- 0:10 `frames/00-00-10-d1.jpg`.\n")));
    const QMap<QString, QString> files = writer.files();
    EXPECT_EQ(files.value(QStringLiteral("frames/00-00-10-d1.txt")),
              AgentDocumentWriter::evidenceLine() + QStringLiteral("File\nHello world\n"));
    EXPECT_EQ(AgentDocumentWriter::evidenceLine().size(), 95);
}

TEST(AgentDocumentWriterTest, AsksAreNumberedWithTheirNearestFrame)
{
    AgentDocumentContent content = plainWriterContent();
    content.frames.frames = {frameAt(1000, 1), frameAt(3000, 2)};
    content.ai = AgentDocumentAIParts{};
    content.ai->summary = QStringLiteral("A short tour.");
    content.ai->asks = {{QStringLiteral("Make it `blue`."), QStringLiteral("make it blue"), 2000}};
    const QString document = AgentDocumentWriter(content).document({});
    EXPECT_EQ(headings(document).mid(0, 2), (QStringList{QStringLiteral("Summary"), QStringLiteral("What the speaker seemed to ask for")}));
    EXPECT_TRUE(document.contains(QStringLiteral(
        "1. Make it `blue`. Said at 0:02: \"make it blue\".\n   Frame: ``frames/00-00-01-d1.jpg``")));
    EXPECT_TRUE(document.contains(QStringLiteral("small on-device model")));
}

TEST(AgentDocumentWriterTest, TheTranscriptIsFencedLongerThanItsBackticks)
{
    AgentDocumentContent content = plainWriterContent();
    content.transcript.lines = {RecordingTranscriptLine::speech(3, 4, QStringLiteral("code ```` here\r\nand\u2028there"))};
    const QString document = AgentDocumentWriter(content).document({});
    EXPECT_TRUE(document.endsWith(QStringLiteral("## Transcript\n`````text\n[0:03] code ```` here and there\n`````\n")));
}

TEST(AgentDocumentWriterTest, PartsMoveOutFromTwentyThousandTokens)
{
    const auto contentWith = [](int letters) {
        AgentDocumentContent content = plainWriterContent();
        content.transcript.lines = {RecordingTranscriptLine::speech(1, 2, QString(letters, QLatin1Char('a')))};
        content.frames.frames = {frameAt(1000, 1)};
        return content;
    };
    // The transcript's length that brings the document to 19,999 tokens.
    const qint64 base = AgentDocumentWriter::estimatedTokens(AgentDocumentWriter(contentWith(0)).document({}));
    int letters = int((19999 - base) * 4);
    while (AgentDocumentWriter::estimatedTokens(AgentDocumentWriter(contentWith(letters)).document({})) < 19999)
        ++letters;
    while (AgentDocumentWriter::estimatedTokens(AgentDocumentWriter(contentWith(letters)).document({})) > 19999)
        --letters;
    ASSERT_EQ(AgentDocumentWriter::estimatedTokens(AgentDocumentWriter(contentWith(letters)).document({})), 19999);
    EXPECT_FALSE(AgentDocumentWriter(contentWith(letters)).files().contains(QStringLiteral("transcript.txt")));
    while (AgentDocumentWriter::estimatedTokens(AgentDocumentWriter(contentWith(letters)).document({})) < 20000)
        ++letters;
    const QMap<QString, QString> files = AgentDocumentWriter(contentWith(letters)).files();
    ASSERT_TRUE(files.contains(QStringLiteral("transcript.txt")));
    EXPECT_FALSE(files.contains(QStringLiteral("frames.md"))) << "the document is small again";
    EXPECT_TRUE(files.value(QStringLiteral("transcript.txt")).startsWith(AgentDocumentWriter::evidenceLine() + QStringLiteral("[0:01] aaa")));
    const qint64 partTokens = AgentDocumentWriter::estimatedTokens(files.value(QStringLiteral("transcript.txt")));
    EXPECT_TRUE(files.value(QStringLiteral("recording.md"))
                    .contains(QStringLiteral("## Transcript\nThe transcript is in `transcript.txt`, about ")
                              + AgentDocumentWriter::groupedThousands((partTokens + 500) / 1000 * 1000)
                              + QStringLiteral(" tokens. Read it in parts if your tool limits file size.\n")));
}

TEST(AgentDocumentWriterTest, SizesAndStemsFollowTheirRules)
{
    EXPECT_EQ(AgentDocumentWriter::estimatedTokens(QStringLiteral("abcde")), 2);
    EXPECT_EQ(AgentDocumentWriter::estimatedTokens(QStringLiteral("ab\u00e9")), 2);
    EXPECT_EQ(AgentDocumentWriter::estimatedTokens(QString()), 0);
    EXPECT_EQ(AgentDocumentWriter::groupedThousands(1234567), QStringLiteral("1,234,567"));
    EXPECT_EQ(frameFileStem({3723456, 2, FrameImportance::timer}), QStringLiteral("01-02-03-d2"));
    EXPECT_EQ(frameFileStem({83900, 1, FrameImportance::timer}), QStringLiteral("00-01-23-d1"));
}

} // namespace
} // namespace vl::agentdocs
