#include "common/await_task.h"
#include "platform/media/linux/libav_edit_transcoder.h"
#include "platform/media/linux/libav_media_system.h"
#include "recording/edit/recording_edit_exporter.h"
#include "recording/review/recording_review_model.h"
#include "review_take_fixture.h"

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>

namespace vl::recording {
namespace {

using reviewtesting::readReviewJson;
using reviewtesting::writeReviewBytes;

bool runReviewTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << ": " << process.readAllStandardError().right(2000).toStdString();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

double probedDuration(const QString& file, const QString& stream)
{
    QByteArray out;
    runReviewTool(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", stream, "-show_entries",
                                              "stream=duration", "-of", "csv=p=0", file},
                  &out);
    return out.trimmed().toDouble();
}

// One display of 6 s, 320×240 at 30 frames a second with a key frame each second, and a sine.
TEST(RecordingReviewExport, SavingACutTakeExportsItInPlaceAndThenWritesTheReview)
{
    QTemporaryDir dir;
    const QString take = dir.filePath(QStringLiteral("1797401000"));
    QDir().mkpath(take);
    const QString movie = take + QStringLiteral("/video-1.mov");
    ASSERT_TRUE(runReviewTool(QStringLiteral("ffmpeg"),
                              {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=6", "-f",
                               "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=6", "-c:v", "libx264",
                               "-preset", "ultrafast", "-g", "30", "-bf", "0", "-pix_fmt", "yuv420p", "-c:a", "aac", movie}));
    writeReviewBytes(take + QStringLiteral("/meta.json"),
                     R"({"version": 1, "startedAt": "2026-12-15T10:00:00Z", "target": "display", "duration": 6,
                         "displayCount": 1, "videos": [{"file": "video-1.mov", "width": 320, "height": 240,
                         "tracks": ["video", "microphone"], "duration": 6}]})");
    const auto capture = RecordingReviewInput::loadSaved(take);
    ASSERT_TRUE(capture);

    platform::LibavEditTranscoder transcoder;
    platform::LibavMediaSystem media;
    std::mutex agentLock;
    auto environment = std::make_shared<RecordingExportEnvironment>();
    environment->transcoder = &transcoder;
    environment->mixDown = [&media](const QString& from, const QString& to, const std::function<bool()>& cancelled) {
        media.mixDown(from, to, cancelled);
    };
    environment->discardAgentDocument = [](const QString&) {};
    environment->agentDocumentLock = &agentLock;
    environment->preset = QStringLiteral("ultrafast");

    RecordingReviewModelServices services;
    services.exporter = RecordingEditExport::live(environment);
    services.repositories = std::make_shared<RecordingRepositoryMemory>(dir.filePath(QStringLiteral("repos.json")));
    RecordingReviewModel model(RecordingReviewInput{*capture}, services);
    QList<RecordingReviewOutcome> outcomes;
    model.onFinish = [&](const RecordingReviewOutcome& outcome) { outcomes.append(outcome); };
    model.markIn(2);
    model.markOut(4);
    model.cutSection(*model.trimSelection());
    model.setNote(QStringLiteral("two seconds less"));
    std::vector<double> progress;
    QObject::connect(&model, &RecordingReviewModeling::changed, [&] {
        if (model.exportProgress())
            progress.push_back(*model.exportProgress());
    });
    test::awaitTask(model.save(false, true, true, std::nullopt));

    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].kind, RecordingReviewOutcome::Kind::saved);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_NEAR(probedDuration(movie, QStringLiteral("v:0")), 4.0, 0.1);
    EXPECT_NEAR(probedDuration(movie, QStringLiteral("a:0")), 4.0, 0.1);
    const QJsonObject meta = readReviewJson(take + QStringLiteral("/meta.json"));
    EXPECT_EQ(meta.value(QStringLiteral("review")).toObject().value(QStringLiteral("note")).toString(),
              QStringLiteral("two seconds less"));
    EXPECT_NEAR(meta.value(QStringLiteral("duration")).toDouble(), 4.0, 0.1);
    EXPECT_TRUE(model.edits().isUnedited());
    EXPECT_NEAR(model.edits().duration, 4.0, 0.1);
}

} // namespace
} // namespace vl::recording
