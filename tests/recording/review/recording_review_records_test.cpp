#include "foundation/file_error.h"
#include "platform/pasteboard/simulated_pasteboard.h"
#include "recording/review/recording_review.h"
#include "recording/review/recording_review_input.h"
#include "review_take_fixture.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vl::recording {
namespace {

using reviewtesting::makeReviewTake;
using reviewtesting::readReviewBytes;
using reviewtesting::readReviewJson;
using reviewtesting::writeReviewBytes;

RecordingReview sampleReview(std::optional<QString> repository)
{
    RecordingReview review;
    review.note = QStringLiteral("see a/b");
    review.type = RecordingReviewType::feature;
    review.repository = std::move(repository);
    review.context.appName = QStringLiteral("Terminal");
    review.context.domain = QStringLiteral("example.org");
    review.reviewedAt = QDateTime(QDate(2026, 12, 15), QTime(10, 30, 15, 700), Qt::UTC);
    return review;
}

TEST(RecordingReviewRecords, MergeKeepsOtherKeysAndASecondReviewReplacesTheFirstWhole)
{
    QTemporaryDir dir;
    const RecordingCapture take = makeReviewTake(dir.path());
    const QString meta = take.folder + QStringLiteral("/meta.json");
    RecordingReview::write(sampleReview(QStringLiteral("octo/cat")), meta);
    QJsonObject root = readReviewJson(meta);
    EXPECT_EQ(root.value(QStringLiteral("duration")).toDouble(), 10);
    EXPECT_EQ(root.value(QStringLiteral("videos")).toArray().size(), 1);
    const QJsonObject review = root.value(QStringLiteral("review")).toObject();
    EXPECT_EQ(review.value(QStringLiteral("repository")).toString(), QStringLiteral("octo/cat"));
    EXPECT_EQ(review.value(QStringLiteral("type")).toString(), QStringLiteral("feature"));
    EXPECT_EQ(review.value(QStringLiteral("reviewedAt")).toString(), QStringLiteral("2026-12-15T10:30:15Z"));
    EXPECT_EQ(RecordingReview::fromJson(review).context, sampleReview({}).context);

    RecordingReview second = sampleReview(std::nullopt);
    second.context = {};
    RecordingReview::write(second, meta);
    root = readReviewJson(meta);
    const QJsonObject replaced = root.value(QStringLiteral("review")).toObject();
    EXPECT_FALSE(replaced.contains(QStringLiteral("repository")));
    EXPECT_TRUE(replaced.value(QStringLiteral("context")).isObject());
    EXPECT_TRUE(replaced.value(QStringLiteral("context")).toObject().isEmpty());
    EXPECT_EQ(root.value(QStringLiteral("startedAt")).toString(), QStringLiteral("2026-12-15T10:00:00Z"));

    // Sorted top-level keys, "/" as it is.
    const QByteArray bytes = readReviewBytes(meta);
    EXPECT_TRUE(bytes.contains("\"see a/b\""));
    EXPECT_FALSE(bytes.contains("\\/"));
    QList<qsizetype> positions;
    for (const char* key : {"\"displayCount\"", "\"duration\"", "\"review\"", "\"startedAt\"", "\"target\"", "\"version\"", "\"videos\""})
        positions.append(bytes.indexOf(key));
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_GE(positions.first(), 0);
}

TEST(RecordingReviewRecords, MissingMetaGetsOnlyTheReviewAndNonObjectIsRefusedUntouched)
{
    QTemporaryDir dir;
    const QString meta = dir.filePath(QStringLiteral("take/meta.json"));
    RecordingReview::write(sampleReview({}), meta);
    EXPECT_EQ(readReviewJson(meta).keys(), QStringList{QStringLiteral("review")});

    for (const QByteArray& bytes : {QByteArray("[1, 2]"), QByteArray("not json"), QByteArray("\"text\"")}) {
        writeReviewBytes(meta, bytes);
        try {
            RecordingReview::write(sampleReview({}), meta);
            ADD_FAILURE() << "written over " << bytes.constData();
        } catch (const RecordingMetadataNotAnObject& error) {
            EXPECT_EQ(reviewFailureForWriteError(error, true), RecordingReviewFailure::metadataFailed);
        }
        EXPECT_EQ(readReviewBytes(meta), bytes);
    }
}

TEST(RecordingReviewRecords, FailureOfAWriteError)
{
    struct Case {
        foundation::FileError error;
        bool present;
        RecordingReviewFailure expected;
    };
    const std::vector<Case> cases = {
        {foundation::FileError::posix(28), true, RecordingReviewFailure::diskFull},
        {foundation::FileError::writeUnknown(28), true, RecordingReviewFailure::diskFull},
        {foundation::FileError({foundation::PlatformError::fileDomain, 640, std::nullopt}), true,
         RecordingReviewFailure::diskFull},
        {foundation::FileError::writeNoPermission(13), true, RecordingReviewFailure::metadataFailed},
        {foundation::FileError::posix(13), true, RecordingReviewFailure::metadataFailed},
        {foundation::FileError::posix(28), false, RecordingReviewFailure::recordingMissing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reviewFailureForWriteError(c.error, c.present), c.expected) << c.error.what();
}

TEST(RecordingReviewRecords, AWriteBelowAFileFailsWithTheFileSystemsError)
{
    QTemporaryDir dir;
    writeReviewBytes(dir.filePath(QStringLiteral("blocker")), "file");
    try {
        RecordingReview::write(sampleReview({}), dir.filePath(QStringLiteral("blocker/meta.json")));
        ADD_FAILURE() << "written below a file";
    } catch (const std::exception& error) {
        EXPECT_EQ(reviewFailureForWriteError(error, true), RecordingReviewFailure::metadataFailed);
    }
}

TEST(RecordingReviewRecords, ReadingARecordFailsOnAnUnknownTypeAndMissingKeys)
{
    const QJsonObject good = sampleReview(QStringLiteral("a/b")).toJson().toObject();
    EXPECT_EQ(RecordingReview::fromJson(good).repository, QStringLiteral("a/b"));
    QJsonObject unknown = good;
    unknown.insert(QStringLiteral("type"), QStringLiteral("question"));
    unknown.insert(QStringLiteral("extra"), 1);
    EXPECT_THROW(RecordingReview::fromJson(unknown), support::DecodingError);
    for (const char* key : {"note", "type", "context", "reviewedAt"}) {
        QJsonObject missing = good;
        missing.remove(QString::fromLatin1(key));
        EXPECT_THROW(RecordingReview::fromJson(missing), support::DecodingError) << key;
    }
}

TEST(RecordingReviewRecords, LoadSavedReadsTheTakeAndRefusesUnsafeNames)
{
    QTemporaryDir dir;
    const RecordingCapture take = makeReviewTake(dir.path(), {12, 3}, true);
    const QString meta = take.folder + QStringLiteral("/meta.json");
    auto loaded = RecordingReviewInput::loadSaved(take.folder);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, take);

    // A gone mixdown is no error; an unknown track name is skipped.
    QFile::remove(*take.videos[0].mixdown);
    QJsonObject root = readReviewJson(meta);
    QJsonArray videos = root.value(QStringLiteral("videos")).toArray();
    QJsonObject first = videos[0].toObject();
    first.insert(QStringLiteral("tracks"), QJsonArray{QStringLiteral("systemAudio"), QStringLiteral("camera")});
    videos[0] = first;
    root.insert(QStringLiteral("videos"), videos);
    writeReviewBytes(meta, QJsonDocument(root).toJson());
    loaded = RecordingReviewInput::loadSaved(take.folder);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->videos[0].mixdown);
    EXPECT_EQ(loaded->videos[0].audioTracks, QList<RecordingAudioSource>{RecordingAudioSource::systemAudio});

    const auto withFile = [&](const QString& file) {
        QJsonObject changed = root;
        QJsonArray list = changed.value(QStringLiteral("videos")).toArray();
        QJsonObject video = list[1].toObject();
        video.insert(QStringLiteral("file"), file);
        list[1] = video;
        changed.insert(QStringLiteral("videos"), list);
        writeReviewBytes(meta, QJsonDocument(changed).toJson());
        return RecordingReviewInput::loadSaved(take.folder);
    };
    writeReviewBytes(take.folder + QStringLiteral("/sub/video-2.mov"), "x");
    EXPECT_FALSE(withFile(QStringLiteral("sub/video-2.mov")));
    EXPECT_FALSE(withFile(QStringLiteral("..")));
    EXPECT_FALSE(withFile(QStringLiteral("gone.mov")));
    EXPECT_TRUE(withFile(QStringLiteral("video-2.mov")));

    writeReviewBytes(meta, R"({"duration": 3, "videos": []})");
    EXPECT_FALSE(RecordingReviewInput::loadSaved(take.folder));
    writeReviewBytes(meta, R"({"videos": [{"file": "video-1.mov", "width": 1, "height": 1, "duration": 1}]})");
    EXPECT_FALSE(RecordingReviewInput::loadSaved(take.folder));
}

TEST(RecordingReviewRecords, FilesAndCopyListTheMoviesInVideoOrder)
{
    QTemporaryDir dir;
    const RecordingCapture take = makeReviewTake(dir.path(), {5, 5}, true);
    const RecordingReviewInput input{take};
    EXPECT_EQ(input.files(), (QStringList{take.videos[0].file, *take.videos[0].mixdown, take.videos[1].file}));

    platform::SimulatedPasteboard pasteboard;
    ASSERT_EQ(input.copyToPasteboard(pasteboard), std::optional(true));
    const auto contents = pasteboard.contents();
    ASSERT_TRUE(contents);
    const QByteArray expected = QUrl::fromLocalFile(*take.videos[0].mixdown).toEncoded() + "\r\n"
        + QUrl::fromLocalFile(take.videos[1].file).toEncoded() + "\r\n";
    ASSERT_EQ(contents->representations.size(), 2u);
    EXPECT_EQ(contents->representations[0].type, QStringLiteral("text/uri-list"));
    EXPECT_EQ(contents->representations[0].data, expected);
    EXPECT_EQ(contents->representations[1].type, QStringLiteral("x-special/gnome-copied-files"));
    EXPECT_TRUE(contents->representations[1].data.startsWith("copy\nfile://"));

    const qint64 count = pasteboard.changeCount();
    RecordingCapture empty;
    empty.folder = take.folder;
    EXPECT_EQ(RecordingReviewInput{empty}.copyToPasteboard(pasteboard), std::nullopt);
    EXPECT_EQ(pasteboard.changeCount(), count);
}

TEST(RecordingReviewRecords, DeleteRemovesOnlyATakeFolderThatHoldsEveryMovie)
{
    QTemporaryDir dir;
    // A file of the take in a subfolder: refused, nothing removed.
    RecordingCapture nested = makeReviewTake(dir.path(), {5}, false, QStringLiteral("1797400001"));
    nested.videos[0].file = nested.folder + QStringLiteral("/sub/video-1.mov");
    writeReviewBytes(nested.videos[0].file, "x");
    EXPECT_THROW(RecordingReviewInput{nested}.deleteRecording(), RecordingDeleteFailed);
    EXPECT_TRUE(QFileInfo::exists(nested.folder + QStringLiteral("/meta.json")));

    // No files, or a folder whose name is no take's: refused.
    RecordingCapture noFiles;
    noFiles.folder = nested.folder;
    EXPECT_THROW(RecordingReviewInput{noFiles}.deleteRecording(), RecordingDeleteFailed);
    const RecordingCapture named = makeReviewTake(dir.path(), {5}, false, QStringLiteral("Documents"));
    EXPECT_THROW(RecordingReviewInput{named}.deleteRecording(), RecordingDeleteFailed);
    EXPECT_TRUE(QFileInfo::exists(named.videos[0].file));

    // A link named like a take, pointing at another folder: refused, the other folder intact.
    const RecordingCapture target = makeReviewTake(dir.path(), {5}, false, QStringLiteral("1797400002"));
    const QString link = dir.filePath(QStringLiteral("1797400003"));
    ASSERT_TRUE(QFile::link(target.folder, link));
    RecordingCapture linked = target;
    linked.folder = link;
    linked.videos[0].file = link + QStringLiteral("/video-1.mov");
    EXPECT_THROW(RecordingReviewInput{linked}.deleteRecording(), RecordingDeleteFailed);
    EXPECT_TRUE(QFileInfo::exists(target.videos[0].file));

    // A take holding a link to an outside folder: the link goes, never what it points to.
    const RecordingCapture take = makeReviewTake(dir.path(), {5});
    writeReviewBytes(dir.filePath(QStringLiteral("outside/keep.txt")), "keep");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")), take.folder + QStringLiteral("/agent")));
    RecordingReviewInput{take}.deleteRecording();
    EXPECT_FALSE(QFileInfo::exists(take.folder));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("outside/keep.txt"))));
}

} // namespace
} // namespace vl::recording
