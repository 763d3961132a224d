#include "capabilities/screengrabs/tab/screengrab_recording_rows.h"

#include "platform/user_defaults.h"
#include "recording/edit/recording_library.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::screengrabs {
namespace {

TEST(ScreengrabRecordingRowsTest, TheLibraryIsMadeOnTheFirstLoadOnly)
{
    QTemporaryDir dir;
    platform::UserDefaults defaults(dir.filePath("defaults.json"));
    int made = 0;
    ScreengrabRecordingRows rows([&] {
        ++made;
        recording::RecordingLibraryEnvironment environment;
        environment.storageFile = dir.filePath("screengrabs/recordings.json");
        environment.capturesFolder = dir.filePath("screengrabs/recordings");
        environment.posterFolder = dir.filePath("posters");
        environment.defaults = &defaults;
        return std::make_unique<recording::RecordingLibrary>(std::move(environment));
    });
    EXPECT_TRUE(rows.recordings().empty());
    rows.refreshMissing();
    rows.remove(dir.filePath("screengrabs/recordings/1741000000"));
    EXPECT_EQ(made, 0);
    rows.load();
    rows.load();
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(rows.recordings().empty());
}

TEST(ScreengrabRecordingRowsTest, EntriesBecomeRowsAndTakesAreReadOnlyWithPlainNames)
{
    QTemporaryDir dir;
    recording::IndexedRecording entry;
    entry.id = QUuid::createUuid();
    entry.folder = dir.filePath("1741000000");
    entry.startedAt = QDateTime(QDate(2025, 3, 4), QTime(9, 5, 7));
    entry.duration = 12.5;
    entry.displayCount = 2;
    entry.videos = {{"display-1.mov", std::nullopt}, {"display-2.mov", QString("display-2-mix.m4a")}};
    entry.posterFrame = "poster.jpg";
    const IndexedRecording row = screengrabRecording(entry);
    EXPECT_EQ(row.id, entry.id);
    EXPECT_EQ(row.displayCount, 2);
    EXPECT_EQ(row.playbackFiles(), (QStringList{entry.folder + "/display-1.mov", entry.folder + "/display-2-mix.m4a"}));

    ScreengrabRecordingRows rows([] { return std::unique_ptr<recording::RecordingLibrary>(); });
    EXPECT_FALSE(rows.savedPlaybackFiles(row)); // nothing written yet
    QDir().mkpath(entry.folder);
    for (const char* name : {"display-1.mov", "display-2-mix.m4a"}) {
        QFile file(entry.folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("m");
    }
    EXPECT_EQ(rows.savedPlaybackFiles(row), row.playbackFiles());
    IndexedRecording unsafe = row;
    unsafe.videos[0].file = "../1741000000/display-1.mov";
    EXPECT_FALSE(rows.savedPlaybackFiles(unsafe));
    IndexedRecording none = row;
    none.videos.clear();
    EXPECT_FALSE(rows.savedPlaybackFiles(none));
    EXPECT_FALSE(rows.existingPosterFrame(row));
}

} // namespace
} // namespace vl::screengrabs
