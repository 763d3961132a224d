#include "recording/engine/input/recording_input_track.h"
#include "support/coding.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using vl::recording::RecordingInputTrack;
using Button = RecordingInputTrack::Button;
using Phase = RecordingInputTrack::Phase;

RecordingInputTrack sampleInputTrack()
{
    RecordingInputTrack track;
    track.video = QStringLiteral("video-1.mov");
    track.width = 1920;
    track.height = 1080;
    track.framesPerSecond = 30;
    track.clicksSaved = true;
    track.shortcutsSaved = true;
    track.pointer = {{1.235, 100.0, 20.1}};
    track.clicks = {{0.5, 640.0, 360.0, Button::left, Phase::down}};
    track.shortcuts = {{0.75, {QStringLiteral("⌃"), QStringLiteral("C")}, QStringLiteral("Copy")},
                       {0.9, {QStringLiteral("⌘"), QStringLiteral("K")}, std::nullopt}};
    return track;
}

TEST(RecordingInputTrack, EncodesSortedCompactKeysWithoutANameWhenThereIsNone)
{
    const QByteArray json = sampleInputTrack().encoded();
    EXPECT_EQ(QString::fromUtf8(json),
              QStringLiteral("{\"clicks\":[{\"button\":\"left\",\"phase\":\"down\",\"time\":0.5,\"x\":640,\"y\":360}],"
                             "\"clicksSaved\":true,\"framesPerSecond\":30,\"height\":1080,"
                             "\"pointer\":[[1.235,100,20.1]],"
                             "\"shortcuts\":[{\"keys\":[\"⌃\",\"C\"],\"name\":\"Copy\",\"time\":0.75},"
                             "{\"keys\":[\"⌘\",\"K\"],\"time\":0.9}],"
                             "\"shortcutsSaved\":true,\"version\":1,\"video\":\"video-1.mov\",\"width\":1920}"));
    EXPECT_EQ(RecordingInputTrack::decoded(json), sampleInputTrack());
}

TEST(RecordingInputTrack, SlashesStayUnescapedAndEmptyListsAreWritten)
{
    RecordingInputTrack track;
    track.video = QStringLiteral("a/b.mov");
    const QString json = QString::fromUtf8(track.encoded());
    EXPECT_TRUE(json.contains(QStringLiteral("\"video\":\"a/b.mov\""))) << json.toStdString();
    EXPECT_TRUE(json.contains(QStringLiteral("\"clicks\":[]")));
    EXPECT_TRUE(json.contains(QStringLiteral("\"pointer\":[]")));
    EXPECT_TRUE(json.contains(QStringLiteral("\"shortcuts\":[]")));
}

TEST(RecordingInputTrack, RoundsTimesToMillisecondsAndPositionsToTenthsHalfAwayFromZero)
{
    EXPECT_DOUBLE_EQ(RecordingInputTrack::roundedTime(1.23456), 1.235);
    EXPECT_DOUBLE_EQ(RecordingInputTrack::roundedPosition(100.04), 100.0);
    EXPECT_DOUBLE_EQ(RecordingInputTrack::roundedPosition(20.06), 20.1);
    EXPECT_DOUBLE_EQ(RecordingInputTrack::roundedPosition(-0.25), -0.3);
    EXPECT_DOUBLE_EQ(RecordingInputTrack::roundedTime(-0.0005), -0.001);
}

TEST(RecordingInputTrack, DecodingTable)
{
    const QByteArray good = sampleInputTrack().encoded();
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> change;
        bool decodes;
    };
    const Case cases[] = {
        {"unchanged", [](QJsonObject&) {}, true},
        {"extra key ignored", [](QJsonObject& o) { o.insert("extra", 3); }, true},
        {"missing width", [](QJsonObject& o) { o.remove("width"); }, false},
        {"missing shortcutsSaved", [](QJsonObject& o) { o.remove("shortcutsSaved"); }, false},
        {"pointer with four numbers",
         [](QJsonObject& o) { o.insert("pointer", QJsonArray{QJsonArray{1, 2, 3, 4}}); }, true},
        {"pointer with two numbers", [](QJsonObject& o) { o.insert("pointer", QJsonArray{QJsonArray{1, 2}}); }, false},
        {"unknown button",
         [](QJsonObject& o) {
             o.insert("clicks", QJsonArray{QJsonObject{
                                    {"button", "middle"}, {"phase", "down"}, {"time", 1}, {"x", 1}, {"y", 1}}});
         },
         false},
        {"unknown phase",
         [](QJsonObject& o) {
             o.insert("clicks", QJsonArray{QJsonObject{
                                    {"button", "left"}, {"phase", "held"}, {"time", 1}, {"x", 1}, {"y", 1}}});
         },
         false},
        {"click without y",
         [](QJsonObject& o) {
             o.insert("clicks", QJsonArray{QJsonObject{{"button", "left"}, {"phase", "up"}, {"time", 1}, {"x", 1}}});
         },
         false},
        {"shortcut without keys", [](QJsonObject& o) { o.insert("shortcuts", QJsonArray{QJsonObject{{"time", 1}}}); },
         false},
        {"version read as written", [](QJsonObject& o) { o.insert("version", 7); }, true},
        {"width as text", [](QJsonObject& o) { o.insert("width", "wide"); }, false},
    };
    for (const Case& c : cases) {
        QJsonObject object = QJsonDocument::fromJson(good).object();
        c.change(object);
        const QByteArray data = QJsonDocument(object).toJson(QJsonDocument::Compact);
        bool decoded = true;
        try {
            RecordingInputTrack::decoded(data);
        } catch (const vl::support::DecodingError&) {
            decoded = false;
        }
        EXPECT_EQ(decoded, c.decodes) << c.name;
    }
    QJsonObject four = QJsonDocument::fromJson(good).object();
    four.insert("pointer", QJsonArray{QJsonArray{1, 2, 3, 4}});
    four.insert("version", 7);
    const RecordingInputTrack read = RecordingInputTrack::decoded(QJsonDocument(four).toJson());
    EXPECT_EQ(read.pointer, (QList<RecordingInputTrack::Pointer>{{1, 2, 3}}));
    EXPECT_EQ(read.version, 7);
}

TEST(RecordingInputTrack, SavedReadsOnlyTheTwoSwitches)
{
    EXPECT_EQ(RecordingInputTrack::Saved::decoded(R"({"clicksSaved":true,"shortcutsSaved":false,"other":1})"),
              (RecordingInputTrack::Saved{true, false}));
    EXPECT_THROW(RecordingInputTrack::Saved::decoded(R"({"clicksSaved":true})"), vl::support::DecodingError);
}

TEST(RecordingInputTrack, FileNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"video-1.mov", "input-1.json"},
        {"video-2.mov", "input-2.json"},
        {"clip.mov", "input-clip.json"},
        {"video-.mov", "input-.json"},
        {"my.video-3.mov", "input-my.video-3.json"},
    };
    for (const auto& [movie, input] : cases)
        EXPECT_EQ(RecordingInputTrack::fileName(QString::fromUtf8(movie)), QString::fromUtf8(input)) << movie;
}

TEST(RecordingInputTrack, EditingKeepsRangesAndMovesClicks)
{
    RecordingInputTrack track = sampleInputTrack();
    track.pointer.clear();
    track.shortcuts = {{6, {QStringLiteral("⌃"), QStringLiteral("Z")}, QStringLiteral("Undo")}};
    track.clicks = {{1, 10, 10, Button::left, Phase::down},
                    {3, 10, 10, Button::left, Phase::up},
                    {6, 10, 10, Button::right, Phase::down},
                    {8, 10, 10, Button::right, Phase::up},
                    {8.5, 10, 10, Button::other, Phase::down}};
    const RecordingInputTrack edited = track.edited({{0, 2}, {5, 8}}, 1920, 1080, QRectF(0, 0, 1920, 1080));
    QList<double> times;
    for (const auto& click : edited.clicks)
        times.append(click.time);
    EXPECT_EQ(times, (QList<double>{1, 3, 5}));
    EXPECT_EQ(edited.clicks[1].button, Button::right);
    ASSERT_EQ(edited.shortcuts.size(), 1);
    EXPECT_DOUBLE_EQ(edited.shortcuts[0].time, 3);
    EXPECT_TRUE(track.edited({}, 1920, 1080, QRectF(0, 0, 1920, 1080)).clicks.isEmpty());
}

TEST(RecordingInputTrack, EditingCropsAndScalesWithoutClipping)
{
    RecordingInputTrack track = sampleInputTrack();
    track.clicks = {{1, 1440, 810, Button::left, Phase::down}, {1, 100, 100, Button::left, Phase::up}};
    const RecordingInputTrack edited = track.edited({{0, 10}}, 1920, 1080, QRectF(960, 540, 960, 540));
    ASSERT_EQ(edited.clicks.size(), 2);
    EXPECT_DOUBLE_EQ(edited.clicks[0].x, 960);
    EXPECT_DOUBLE_EQ(edited.clicks[0].y, 540);
    EXPECT_DOUBLE_EQ(edited.clicks[1].x, -1720);
    EXPECT_DOUBLE_EQ(edited.clicks[1].y, -880);
    EXPECT_EQ(edited.width, 1920);
    EXPECT_EQ(edited.video, track.video);
    // A crop of a pixel or less scales by the new size alone.
    const RecordingInputTrack tiny = track.edited({{0, 10}}, 100, 50, QRectF(0, 0, 1, 0.5));
    EXPECT_DOUBLE_EQ(tiny.clicks[1].x, 10000);
    EXPECT_DOUBLE_EQ(tiny.clicks[1].y, 5000);
}

} // namespace
