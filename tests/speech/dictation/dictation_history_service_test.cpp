#include "speech/dictation/dictation_history_service.h"

#include "foundation/file_manager.h"
#include "speech/dictation_error.h"
#include "speech/speech_test_support.h"
#include "support/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace vl::speech;
using vl::foundation::FileManager;

namespace {

class DictationHistoryTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString recordings() const { return root.filePath("dictation/recordings"); }
    std::unique_ptr<DictationHistoryService> make(const QString& version = "2.0")
    {
        return std::make_unique<DictationHistoryService>(FileManager::standard(), recordings(), version);
    }
    void writeMeta(const QString& folder, const DictationRecordingMetadata& record)
    {
        QDir().mkpath(folder);
        QFile file(folder + "/meta.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(record.encoded());
    }
    static DictationRecordingMetadata record(const QString& id, DictationRecordingState state, double duration = 9)
    {
        DictationRecordingMetadata r;
        r.id = id;
        r.datetime = QDateTime::fromSecsSinceEpoch(id.section('-', 0, 0).toLongLong(), Qt::UTC);
        r.duration = duration;
        r.languageSelected = "fr-FR";
        r.result = "earlier text";
        r.audioFile = "output.wav";
        r.appVersion = "1.0";
        r.state = state;
        return r;
    }
};

} // namespace

TEST_F(DictationHistoryTest, RecordingsStartedInOneSecondGetNumberedPrivateFolders)
{
    auto history = make();
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1740821412900, Qt::UTC);
    QStringList ids;
    for (int i = 0; i < 3; ++i)
        ids << history->beginRecording(at, "en-US").id;
    EXPECT_EQ(ids, (QStringList{"1740821412", "1740821412-2", "1740821412-3"}));
    EXPECT_EQ(history->activeRecordingIDs().size(), 3);
    EXPECT_TRUE(history->entries().isEmpty());
    const QFileInfo folder(recordings() + "/1740821412-2");
    EXPECT_EQ(folder.permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                                   | QFile::WriteUser | QFile::ExeUser);
    const auto meta = DictationRecordingMetadata::decode(
        [&] { QFile f(folder.filePath() + "/meta.json"); f.open(QIODevice::ReadOnly); return f.readAll(); }());
    EXPECT_EQ(meta.state, DictationRecordingState::recording);
    EXPECT_EQ(meta.languageSelected, "en-US");
    EXPECT_EQ(meta.duration, 0);
}

TEST_F(DictationHistoryTest, AFolderWithAudioButNoRecordIsListedAsInterrupted)
{
    QDir().mkpath(recordings() + "/1740821412-3");
    test::writeToneWav(recordings() + "/1740821412-3/output.wav", 2.0, {16000, 1, vl::platform::AudioSampleType::int16}, 0.5, true);
    QDir().mkpath(recordings() + "/notes");
    test::writeToneWav(recordings() + "/notes/output.wav", 1.0);
    QDir().mkpath(recordings() + "/empty");
    test::writeToneWav(recordings() + "/empty/output.wav", 0.0);
    QDir().mkpath(recordings() + "/.hidden");
    test::writeToneWav(recordings() + "/.hidden/output.wav", 1.0);

    auto history = make();
    ASSERT_EQ(history->entries().size(), 2);
    const auto& numbered = *std::find_if(history->entries().begin(), history->entries().end(),
                                         [](const auto& e) { return e.id() == "1740821412-3"; });
    EXPECT_EQ(numbered.metadata.state, DictationRecordingState::interrupted);
    EXPECT_EQ(numbered.metadata.datetime, QDateTime::fromSecsSinceEpoch(1740821412, Qt::UTC));
    EXPECT_EQ(numbered.metadata.languageSelected, "und");
    EXPECT_DOUBLE_EQ(numbered.metadata.duration, 2.0) << "the zeroed sizes were repaired before measuring";
    EXPECT_EQ(numbered.metadata.transcriptionError, DictationHistoryService::interruptedMessage);
    EXPECT_TRUE(QFile::exists(recordings() + "/1740821412-3/meta.json"));
    const auto& notes = *std::find_if(history->entries().begin(), history->entries().end(),
                                      [](const auto& e) { return e.id() == "notes"; });
    EXPECT_LE(qAbs(notes.metadata.datetime.secsTo(QDateTime::currentDateTimeUtc())), 120);
    EXPECT_FALSE(QFile::exists(recordings() + "/empty/meta.json")) << "nothing is written without measurable audio";
}

TEST_F(DictationHistoryTest, AnUnfinishedRecordBecomesInterruptedUnlessItIsActive)
{
    writeMeta(recordings() + "/100", record("100", DictationRecordingState::transcribing));
    test::writeToneWav(recordings() + "/100/output.wav", 3.0, {16000, 1, vl::platform::AudioSampleType::int16}, 0.5, true);
    auto history = make("2.0");
    ASSERT_EQ(history->entries().size(), 1);
    const auto& entry = history->entries().first();
    EXPECT_EQ(entry.metadata.state, DictationRecordingState::interrupted);
    EXPECT_EQ(entry.metadata.result, "");
    EXPECT_EQ(entry.metadata.languageSelected, "fr-FR");
    EXPECT_DOUBLE_EQ(entry.metadata.duration, 3.0);
    EXPECT_EQ(entry.metadata.appVersion, "2.0");
    EXPECT_TRUE(entry.canRetryTranscription());

    // A recording of this run is neither rewritten nor listed by a load.
    const auto pending = history->beginRecording(QDateTime::fromSecsSinceEpoch(200, Qt::UTC), "en-US");
    history->markTranscribing(pending, "en-US", 1);
    history->reload();
    EXPECT_EQ(history->entries().size(), 1);
    QFile meta(pending.directoryURL + "/meta.json");
    ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
    EXPECT_EQ(DictationRecordingMetadata::decode(meta.readAll()).state, DictationRecordingState::transcribing);
}

TEST_F(DictationHistoryTest, FinishingRefusesAnEmptyResultOrAMissingFileAndKeepsTheIdActive)
{
    auto history = make();
    const auto pending = history->beginRecording(QDateTime::fromSecsSinceEpoch(300, Qt::UTC), "en-US");
    test::writeToneWav(pending.audioURL, 1.0);
    try {
        history->finishRecording(pending, " \n\t", "en-US", 1, std::nullopt, 0.5);
        FAIL() << "blank transcript accepted";
    } catch (const FileFrameworkError& error) {
        EXPECT_EQ(error.code(), 1570);
    }
    EXPECT_TRUE(history->activeRecordingIDs().contains(pending.id));
    const auto entry = history->finishRecording(pending, "  hello  ", "en-US", 1.5, std::nullopt, 0.25);
    EXPECT_EQ(entry.metadata.result, "hello");
    EXPECT_EQ(entry.metadata.state, DictationRecordingState::completed);
    EXPECT_EQ(history->entries().first().id(), pending.id);
    EXPECT_FALSE(history->activeRecordingIDs().contains(pending.id));

    const auto gone = history->beginRecording(QDateTime::fromSecsSinceEpoch(301, Qt::UTC), "en-US");
    try {
        history->finishRecording(gone, "text", "en-US", 1, std::nullopt, 0.5);
        FAIL() << "missing audio accepted";
    } catch (const FileFrameworkError& error) {
        EXPECT_EQ(error.code(), 4);
    }
}

TEST_F(DictationHistoryTest, AnUndecodableRecordIsLoggedOnceAndSurvivesClearAll)
{
    QDir().mkpath(recordings() + "/400");
    QFile bad(recordings() + "/400/meta.json");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{\"id\": 1}");
    bad.close();
    writeMeta(recordings() + "/401", record("401", DictationRecordingState::completed));
    test::writeToneWav(recordings() + "/401/output.wav", 1.0);
    vl::support::ScopedLogCapture log;
    auto history = make();
    history->reload();
    history->clearAll();
    EXPECT_EQ(log.sink().messages("dictation").filter("dictation-metadata-decode").size(), 1);
    EXPECT_TRUE(QFile::exists(recordings() + "/400/meta.json"));
    EXPECT_FALSE(QFile::exists(recordings() + "/401"));
    EXPECT_TRUE(history->entries().isEmpty());
}

TEST_F(DictationHistoryTest, DeletionNeverReachesThroughALinkOrOutsideTheRecordingsFolder)
{
    QTemporaryDir elsewhere;
    QFile keep(elsewhere.filePath("keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("precious");
    keep.close();
    // A recording folder holding a link to another folder, and a listed folder that is itself a link.
    writeMeta(recordings() + "/500", record("500", DictationRecordingState::completed));
    test::writeToneWav(recordings() + "/500/output.wav", 1.0);
    ASSERT_TRUE(QFile::link(elsewhere.path(), recordings() + "/500/linked"));
    auto history = make();
    ASSERT_EQ(history->entries().size(), 1);
    history->deleteEntry(history->entries().first());
    EXPECT_FALSE(QFileInfo::exists(recordings() + "/500"));
    EXPECT_TRUE(QFile::exists(elsewhere.filePath("keep.txt")));

    QTemporaryDir outside;
    writeMeta(outside.filePath("600"), record("600", DictationRecordingState::completed));
    test::writeToneWav(outside.filePath("600/output.wav"), 1.0);
    const DictationHistoryEntry stranger{record("600", DictationRecordingState::completed), outside.filePath("600"),
                                         outside.filePath("600/output.wav")};
    history->deleteEntry(stranger);
    const DictationHistoryEntry climbing{record("600", DictationRecordingState::completed),
                                         recordings() + "/../../" + QFileInfo(outside.path()).fileName(), std::nullopt};
    history->deleteEntry(climbing);
    EXPECT_TRUE(QFile::exists(outside.filePath("600/meta.json")));

    ASSERT_TRUE(QFile::link(outside.filePath("600"), recordings() + "/700"));
    history->reload();
    EXPECT_TRUE(history->entries().isEmpty()) << "a linked folder is not a recording";
}

TEST_F(DictationHistoryTest, ARetryMeasuresAZeroDurationAndFinishesWithTheCurrentVersion)
{
    writeMeta(recordings() + "/800", [] {
        auto r = record("800", DictationRecordingState::failed, 0);
        r.transcriptionError = "boom";
        return r;
    }());
    test::writeToneWav(recordings() + "/800/output.wav", 3.0);
    auto history = make("3.0");
    const auto prepared = history->prepareForRetry(history->entries().first());
    EXPECT_DOUBLE_EQ(prepared.metadata.duration, 3.0);
    history->beginRetry(prepared, "en-US");
    QFile meta(recordings() + "/800/meta.json");
    ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
    const auto transcribing = DictationRecordingMetadata::decode(meta.readAll());
    meta.close();
    EXPECT_EQ(transcribing.appVersion, "1.0");
    EXPECT_DOUBLE_EQ(transcribing.duration, 3.0);
    EXPECT_TRUE(history->activeRecordingIDs().contains("800"));
    const auto done = history->finishRetry(prepared, "again", "en-US", std::nullopt);
    EXPECT_EQ(done.metadata.appVersion, "3.0");
    EXPECT_EQ(done.metadata.state, DictationRecordingState::completed);
    EXPECT_FALSE(done.metadata.processingTime.has_value());
}
