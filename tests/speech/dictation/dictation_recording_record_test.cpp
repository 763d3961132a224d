#include "speech/dictation/dictation_recording_record.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vl::speech;

namespace {

DictationRecordingMetadata recordOf(std::optional<DictationRecordingState> state, QString result = {},
                                    std::optional<QString> error = std::nullopt)
{
    DictationRecordingMetadata record;
    record.id = QStringLiteral("1740821412");
    record.datetime = QDateTime::fromSecsSinceEpoch(1740821412, Qt::UTC);
    record.duration = 3.5;
    record.languageSelected = QStringLiteral("auto");
    record.result = std::move(result);
    record.audioFile = QStringLiteral("output.wav");
    record.appVersion = QStringLiteral("0.1.0");
    record.state = state;
    record.transcriptionError = std::move(error);
    return record;
}

QByteArray metaWith(const QString& key, const QJsonValue& value)
{
    QJsonObject object = QJsonDocument::fromJson(recordOf(DictationRecordingState::completed, "hi").encoded()).object();
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return QJsonDocument(object).toJson();
}

} // namespace

TEST(DictationRecordingRecordTest, WritesSevenSortedKeysWithoutOptionalsAndReadsThemBack)
{
    const DictationRecordingMetadata record = recordOf(std::nullopt, QStringLiteral("hello"));
    const QByteArray bytes = record.encoded();
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(object.keys(), (QStringList{"appVersion", "audioFile", "datetime", "duration", "id", "languageSelected", "result"}));
    EXPECT_EQ(object.value("datetime").toString(), "2025-03-01T09:30:12Z");
    EXPECT_TRUE(bytes.contains("\n    \"appVersion\"")) << "pretty-printed";
    EXPECT_LT(bytes.indexOf("appVersion"), bytes.indexOf("audioFile"));
    EXPECT_EQ(DictationRecordingMetadata::decode(bytes), record);

    DictationRecordingMetadata full = recordOf(DictationRecordingState::failed, "x", QStringLiteral("boom"));
    full.processingTime = 1.25;
    EXPECT_EQ(QJsonDocument::fromJson(full.encoded()).object().size(), 10);
    EXPECT_EQ(DictationRecordingMetadata::decode(full.encoded()), full);
}

TEST(DictationRecordingRecordTest, RefusesWhatTheFormatDoesNotAllow)
{
    const QList<std::pair<const char*, QByteArray>> refused{
        {"fractional seconds", metaWith("datetime", "2025-03-01T09:30:12.5Z")},
        {"another date form", metaWith("datetime", "2025-03-01 09:30:12")},
        {"unknown state", metaWith("state", "paused")},
        {"missing id", metaWith("id", QJsonValue::Undefined)},
        {"duration as text", metaWith("duration", "3")},
        {"not an object", QByteArray("[1,2]")},
    };
    for (const auto& [name, bytes] : refused)
        EXPECT_THROW(DictationRecordingMetadata::decode(bytes), MetadataDecodingError) << name;
    EXPECT_NO_THROW(DictationRecordingMetadata::decode(metaWith("extraKey", 1))) << "unknown keys are ignored";
    EXPECT_EQ(DictationRecordingMetadata::decode(metaWith("datetime", "2025-03-01T10:30:12+01:00")).datetime,
              QDateTime::fromSecsSinceEpoch(1740821412, Qt::UTC));
}

TEST(DictationRecordingRecordTest, DerivedValuesFollowTheState)
{
    const auto automatic = [] { return QStringLiteral("en-US"); };
    EXPECT_EQ(recordOf(DictationRecordingState::completed).displayTranscript(), "Transcription unavailable");
    EXPECT_EQ(recordOf(DictationRecordingState::interrupted).displayTranscript(),
              "Recording interrupted — transcript unavailable");
    EXPECT_EQ(recordOf(DictationRecordingState::failed, "  ").displayTranscript(), "  ");
    EXPECT_EQ(recordOf(DictationRecordingState::failed).languageDisplayName(automatic), "Automatic");
    EXPECT_EQ(recordOf(DictationRecordingState::completed).languageDisplayName(automatic), "English");
    EXPECT_EQ(recordOf(std::nullopt).languageDisplayName(automatic), "English") << "no state, no error: completed";

    struct RetryCase {
        std::optional<DictationRecordingState> state;
        std::optional<QString> error;
        bool hasAudio;
        bool retryable;
    };
    const QList<RetryCase> cases{
        {DictationRecordingState::failed, "x", true, true},       {DictationRecordingState::interrupted, {}, true, true},
        {std::nullopt, "x", true, true},                           {std::nullopt, {}, true, false},
        {DictationRecordingState::completed, {}, true, false},     {DictationRecordingState::transcribing, {}, true, false},
        {DictationRecordingState::recording, {}, true, false},     {DictationRecordingState::failed, "x", false, false},
    };
    for (const auto& c : cases) {
        const DictationHistoryEntry entry{recordOf(c.state, {}, c.error), "/r/1",
                                          c.hasAudio ? std::optional<QString>("/r/1/output.wav") : std::nullopt};
        EXPECT_EQ(entry.canRetryTranscription(), c.retryable)
            << (c.state ? toString(*c.state).toStdString() : "none") << " audio=" << c.hasAudio;
    }
}
