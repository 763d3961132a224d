// Takes the program left unfinished, made whole again: a take killed while recording (no
// meta.json), one whose mixdown was cut short by a quit or a kill, one whose mixdown was never
// made, one whose meta.json a full disk kept out; and a take still being written (its folder
// claimed) left alone. Real movies with two sounds, the libav probe and mixdown.
#include "platform/media/linux/libav_edit_transcoder.h"
#include "platform/media/linux/libav_media_system.h"
#include "platform/user_defaults.h"
#include "recording/edit/recording_folder.h"
#include "recording/edit/recording_library.h"
#include "recording/engine/model/take_folder.h"
#include "take_folder_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

using vl::recording::RecordingFolder;
using vl::recording::RecordingScanOptions;
using vl::recording::TakeFolderClaim;
using vl::recording::testing::readBytes;
using vl::recording::testing::writeBytes;

// A one-second take movie: video and `sounds` audio tracks (a mono, then a stereo one).
bool makeRecoveryMovie(const QString& file, int sounds)
{
    QStringList arguments{"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=1"};
    if (sounds >= 1)
        arguments << QStringList{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1"};
    if (sounds >= 2)
        arguments << QStringList{"-f", "lavfi", "-i", "sine=frequency=660:sample_rate=48000:duration=1,aformat=channel_layouts=stereo"};
    for (int i = 0; i <= sounds; ++i)
        arguments << QStringList{"-map", QString::number(i)};
    arguments << QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "mov", file};
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool recoveryDecodes(const QString& file);

// A mixdown as a process that ended while writing it leaves it: its samples without the index
// the muxer writes last.
bool cutShort(const QString& mixdown)
{
    const QString plain = mixdown + QStringLiteral(".plain.mp4");
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", mixdown, "-c", "copy", "-f", "mp4", plain});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return false;
    QFile file(plain);
    if (!file.resize(file.size() / 2))
        return false;
    QFile::remove(mixdown);
    return QFile::rename(plain, mixdown) && !recoveryDecodes(mixdown);
}

RecordingScanOptions recoveryOptions()
{
    auto transcoder = std::make_shared<vl::platform::LibavEditTranscoder>();
    auto media = std::make_shared<vl::platform::LibavMediaSystem>();
    RecordingScanOptions options;
    options.probe = vl::recording::movieProbe(transcoder);
    options.now = QDateTime::currentDateTimeUtc();
    options.mixDown = [media](const QString& movie, const QString& mixdown, const std::function<bool()>& cancelled) {
        media->mixDown(movie, mixdown, cancelled);
    };
    return options;
}

bool recoveryDecodes(const QString& file)
{
    const auto facts = recoveryOptions().probe(file);
    return facts && facts->duration > 0.5;
}

QJsonObject recoveryMeta(const QString& take)
{
    return QJsonDocument::fromJson(readBytes(take + QStringLiteral("/meta.json"))).object();
}

QJsonObject recoveryVideo(const QString& take)
{
    return recoveryMeta(take).value(QStringLiteral("videos")).toArray().first().toObject();
}

// meta.json as the recorder writes it for one movie with `sounds` sound tracks.
QByteArray recoveryMetaText(int sounds, bool namesMixdown)
{
    QJsonArray tracks{QStringLiteral("video")};
    if (sounds >= 1)
        tracks.append(QStringLiteral("microphone"));
    if (sounds >= 2)
        tracks.append(QStringLiteral("systemAudio"));
    QJsonObject video{{QStringLiteral("file"), QStringLiteral("video-1.mov")},
                      {QStringLiteral("width"), 320},
                      {QStringLiteral("height"), 180},
                      {QStringLiteral("duration"), 1.0},
                      {QStringLiteral("tracks"), tracks}};
    if (namesMixdown)
        video.insert(QStringLiteral("mixdown"), QStringLiteral("video-1-mixdown.mp4"));
    const QJsonObject meta{{QStringLiteral("version"), 1},
                           {QStringLiteral("startedAt"), QStringLiteral("2026-12-16T10:00:00Z")},
                           {QStringLiteral("target"), QStringLiteral("display")},
                           {QStringLiteral("duration"), 1.0},
                           {QStringLiteral("displayCount"), 1},
                           {QStringLiteral("videos"), QJsonArray{video}}};
    return QJsonDocument(meta).toJson();
}

TEST(RecordingTakeRecoveryTest, UnfinishedTakesAreMadeWhole)
{
    enum class Mixdown { none, whole, cutShort };
    struct Case {
        const char* name;
        int sounds;
        bool hasMeta;
        bool metaNamesMixdown;
        Mixdown onDisk;
        bool claimed;
        bool repaired;        // repair reports a changed meta.json
        bool mixdownExpected; // meta.json names a mixdown that decodes afterwards
    };
    const Case cases[] = {
        {"killed while recording: meta.json rebuilt, the cut mixdown made again", 2, false, false, Mixdown::cutShort, false, true, true},
        {"quit during the mixdown: made at the next start", 2, true, false, Mixdown::none, false, true, true},
        {"a named mixdown cut short: made again", 2, true, true, Mixdown::cutShort, false, true, true},
        {"a whole mixdown: nothing to do", 2, true, true, Mixdown::whole, false, false, true},
        {"one sound: no mixdown due", 1, true, false, Mixdown::none, false, false, false},
        {"a take still being written: left alone", 2, false, false, Mixdown::cutShort, true, false, false},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString take = dir.filePath(QStringLiteral("1765900000"));
        QDir().mkpath(take);
        const QString movie = take + QStringLiteral("/video-1.mov");
        const QString mixdown = take + QStringLiteral("/video-1-mixdown.mp4");
        ASSERT_TRUE(makeRecoveryMovie(movie, c.sounds)) << c.name;
        if (c.onDisk != Mixdown::none) {
            vl::platform::LibavMediaSystem().mixDown(movie, mixdown, [] { return false; });
            ASSERT_TRUE(recoveryDecodes(mixdown)) << c.name;
            if (c.onDisk == Mixdown::cutShort) {
                ASSERT_TRUE(cutShort(mixdown)) << c.name;
            }
        }
        if (c.hasMeta)
            writeBytes(take + QStringLiteral("/meta.json"), recoveryMetaText(c.sounds, c.metaNamesMixdown));
        std::optional<TakeFolderClaim> claim;
        if (c.claimed)
            claim.emplace(take);

        const QList<RecordingFolder> repaired = RecordingFolder::repairTakes({dir.path()}, recoveryOptions());
        EXPECT_EQ(repaired.size(), c.repaired ? 1 : 0) << c.name;
        if (c.claimed) {
            EXPECT_FALSE(QFile::exists(take + QStringLiteral("/meta.json"))) << c.name;
            EXPECT_TRUE(RecordingFolder::scan(dir.path(), recoveryOptions()).isEmpty()) << c.name;
            continue;
        }
        const QJsonObject video = recoveryVideo(take);
        EXPECT_EQ(video.value(QStringLiteral("file")).toString(), QStringLiteral("video-1.mov")) << c.name;
        if (c.mixdownExpected) {
            EXPECT_EQ(video.value(QStringLiteral("mixdown")).toString(), QStringLiteral("video-1-mixdown.mp4")) << c.name;
            EXPECT_TRUE(recoveryDecodes(mixdown)) << c.name;
        } else {
            EXPECT_FALSE(video.contains(QStringLiteral("mixdown"))) << c.name;
        }
        if (c.repaired) {
            ASSERT_EQ(repaired.size(), 1) << c.name;
            ASSERT_TRUE(repaired[0].structure.videos.has_value()) << c.name;
            EXPECT_EQ((*repaired[0].structure.videos)[0].mixdown.has_value(), c.mixdownExpected) << c.name;
        }
        // No half-made file is left beside it.
        EXPECT_FALSE(QFile::exists(take + QStringLiteral("/.video-1-mixdown.mp4.partial"))) << c.name;
    }
}

TEST(RecordingTakeRecoveryTest, AKilledTakeIsDescribedAtOnceWithItsInputTrackAndNoCutMixdown)
{
    QTemporaryDir dir;
    const QString take = dir.filePath(QStringLiteral("1765900000"));
    QDir().mkpath(take);
    ASSERT_TRUE(makeRecoveryMovie(take + QStringLiteral("/video-1.mov"), 2));
    writeBytes(take + QStringLiteral("/video-1-mixdown.mp4"), "cut short before its index");
    writeBytes(take + QStringLiteral("/input-1.json"), R"({"version": 1})");
    RecordingScanOptions options = recoveryOptions();
    options.mixDown = nullptr;
    // Its files changed a moment ago: no running take holds it, so it is described now.
    const auto found = RecordingFolder::takeFolders({dir.path()}, options);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].structure.startedAt, QDateTime::fromSecsSinceEpoch(1765900000, Qt::UTC));
    const QJsonObject video = recoveryVideo(take);
    EXPECT_TRUE(recoveryMeta(take).value(QStringLiteral("interrupted")).toBool());
    EXPECT_EQ(video.value(QStringLiteral("input")).toString(), QStringLiteral("input-1.json"));
    EXPECT_FALSE(video.contains(QStringLiteral("mixdown")));
    EXPECT_FALSE(QFile::exists(take + QStringLiteral("/video-1-mixdown.mp4")));
}

// A library over `captures` and the index `storage`, past its first-run import, with the libav probe
// and mixdown and no posters.
vl::recording::RecordingLibraryEnvironment recoveryLibrary(const QTemporaryDir& dir, const QString& storage,
                                                           const QString& captures, const QString& domain)
{
    auto& defaults = vl::platform::UserDefaults::domain(domain);
    defaults.set(vl::recording::RecordingLibrary::importedKey, vl::platform::DefaultsValue(true));
    vl::recording::RecordingLibraryEnvironment env;
    env.storageFile = storage;
    env.capturesFolder = captures;
    env.posterFolder = dir.filePath(QStringLiteral("cache/RecordingPosters"));
    env.defaults = &defaults;
    env.posterWriter = [](const QString&, const QString&) { return false; };
    const RecordingScanOptions options = recoveryOptions();
    env.probe = options.probe;
    env.mixDown = options.mixDown;
    return env;
}

// The library at a start: a take killed a moment before is listed at once with a whole mixdown;
// a take listed after a full disk kept its meta.json out gets one, and its start from its folder.
TEST(RecordingTakeRecoveryTest, ALibraryLoadRecoversWhatNoRunningTakeHolds)
{
    QTemporaryDir dir;
    vl::platform::UserDefaults::setConfigFolderOverride(dir.filePath(QStringLiteral("config")));
    vl::platform::UserDefaults::resetSharedInstances();
    const QString captures = dir.filePath(QStringLiteral("screengrabs/recordings"));
    const QString killed = captures + QStringLiteral("/1765900000");
    const QString diskFull = captures + QStringLiteral("/1765800000");
    const QString running = captures + QStringLiteral("/1765950000");
    for (const QString& take : {killed, diskFull, running}) {
        QDir().mkpath(take);
        ASSERT_TRUE(makeRecoveryMovie(take + QStringLiteral("/video-1.mov"), 2));
    }
    vl::platform::LibavMediaSystem().mixDown(killed + QStringLiteral("/video-1.mov"), killed + QStringLiteral("/video-1-mixdown.mp4"),
                                             [] { return false; });
    ASSERT_TRUE(cutShort(killed + QStringLiteral("/video-1-mixdown.mp4")));
    TakeFolderClaim claim(running);
    ASSERT_TRUE(claim.holds());
    // The index lists the disk-full take as the stop left it: stamped when the stop failed.
    const QString storage = dir.filePath(QStringLiteral("screengrabs/recordings.json"));
    writeBytes(storage, QStringLiteral(R"({"version": 1, "recordings": [{"id": "5f0d8a36-4d0b-4f53-9a5e-35a4a5b0a8a1",
        "folder": "%1", "startedAt": "2026-12-16T12:00:00Z", "duration": 1, "displayCount": 1, "target": "display",
        "videos": [{"file": "video-1.mov"}], "posterFrame": "5f0d8a36-4d0b-4f53-9a5e-35a4a5b0a8a1.jpg"}]})")
                            .arg(diskFull)
                            .toUtf8());
    vl::recording::RecordingLibraryEnvironment env =
        recoveryLibrary(dir, storage, captures, QStringLiteral("vellumet-take-recovery-test"));
    {
        vl::recording::RecordingLibrary library(env);
        QSignalSpy finished(&library, &vl::recording::RecordingLibrary::launchCheckFinished);
        library.load();
        ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
        QStringList listed;
        for (const auto& entry : library.recordings())
            listed.append(QFileInfo(entry.folder).fileName());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (QStringList{"1765800000", "1765900000"}));
        for (const auto& entry : library.recordings()) {
            ASSERT_EQ(entry.videos.size(), 1);
            EXPECT_EQ(entry.videos[0].mixdown, QStringLiteral("video-1-mixdown.mp4")) << entry.folder.toStdString();
            EXPECT_TRUE(recoveryDecodes(entry.folder + QStringLiteral("/video-1-mixdown.mp4"))) << entry.folder.toStdString();
            EXPECT_EQ(entry.startedAt, QDateTime::fromSecsSinceEpoch(QFileInfo(entry.folder).fileName().toLongLong(), Qt::UTC));
        }
    }
    EXPECT_TRUE(QFile::exists(diskFull + QStringLiteral("/meta.json")));
    EXPECT_FALSE(QFile::exists(running + QStringLiteral("/meta.json")));
    vl::platform::UserDefaults::setConfigFolderOverride({});
    vl::platform::UserDefaults::resetSharedInstances();
}

// A take whose finish was cut short: its picture stopped early (the encoder fell behind on a busy
// machine and the last picture was never repeated to the stop) while its sound ran on, in the
// fragments the writer leaves.
bool makeCutShortTakeMovie(const QString& file)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=1", "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=48000:duration=4", "-f", "lavfi", "-i",
                   "sine=frequency=660:sample_rate=48000:duration=4,aformat=channel_layouts=stereo", "-map", "0", "-map", "1",
                   "-map", "2", "-c:v", "libx264", "-preset", "ultrafast", "-g", "30", "-pix_fmt", "yuv420p", "-c:a", "aac",
                   "-movflags", "frag_keyframe+empty_moov+default_base_moof", "-frag_duration", "2000000", "-f", "mov", file});
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

TEST(RecordingTakeRecoveryTest, AMovieWhosePictureEndsBeforeItsSoundIsDescribedForItsWholeLength)
{
    QTemporaryDir dir;
    const QString take = dir.filePath(QStringLiteral("1765900000"));
    QDir().mkpath(take);
    const QString movie = take + QStringLiteral("/video-1.mov");
    ASSERT_TRUE(makeCutShortTakeMovie(movie));
    RecordingScanOptions options = recoveryOptions();
    const auto facts = options.probe(movie);
    ASSERT_TRUE(facts.has_value());
    EXPECT_NEAR(facts->duration, 4.0, 0.1) << "the probe ends the movie with its picture";
    EXPECT_EQ(facts->audioTracks, 2);
    options.mixDown = nullptr;
    const auto found = RecordingFolder::takeFolders({dir.path()}, options);
    ASSERT_EQ(found.size(), 1);
    EXPECT_NEAR(found[0].structure.duration.value_or(0), 4.0, 0.1);
    const QJsonObject video = recoveryVideo(take);
    EXPECT_NEAR(video.value(QStringLiteral("duration")).toDouble(), 4.0, 0.1) << QJsonDocument(recoveryMeta(take)).toJson().toStdString();
    EXPECT_EQ(video.value(QStringLiteral("tracks")).toArray().size(), 3);
}

// An index that does not list a take the program left without its record: the check after the
// load lists it from its movie before it makes the take's mixdown, which a busy machine (or the
// next quit) may hold up for long.
TEST(RecordingTakeRecoveryTest, ATakeWithoutItsRecordIsListedBeforeItsMixdownIsMade)
{
    QTemporaryDir dir;
    vl::platform::UserDefaults::setConfigFolderOverride(dir.filePath(QStringLiteral("config")));
    vl::platform::UserDefaults::resetSharedInstances();
    const QString captures = dir.filePath(QStringLiteral("screengrabs/recordings"));
    const QString take = captures + QStringLiteral("/1765900000");
    QDir().mkpath(take);
    ASSERT_TRUE(makeCutShortTakeMovie(take + QStringLiteral("/video-1.mov")));
    const QString storage = dir.filePath(QStringLiteral("screengrabs/recordings.json"));
    writeBytes(storage, R"({"version": 1, "recordings": []})");
    vl::recording::RecordingLibraryEnvironment env =
        recoveryLibrary(dir, storage, captures, QStringLiteral("vellumet-take-recovery-order-test"));
    // The mixdown waits (a minute at most) until the test has looked at the list.
    struct Gate {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    env.mixDown = [gate, mix = env.mixDown](const QString& movie, const QString& mixdown,
                                                const std::function<bool()>& cancelled) {
        {
            std::unique_lock lock(gate->lock);
            gate->opened.wait_for(lock, std::chrono::seconds(60), [&] { return gate->open; });
        }
        mix(movie, mixdown, cancelled);
    };
    const auto openGate = [gate] {
        std::lock_guard lock(gate->lock);
        gate->open = true;
        gate->opened.notify_all();
    };
    {
        vl::recording::RecordingLibrary library(env);
        QSignalSpy finished(&library, &vl::recording::RecordingLibrary::launchCheckFinished);
        library.load();
        const auto listed = [&] {
            return library.recordings().size() == 1 && QFileInfo(library.recordings().first().folder).fileName() == "1765900000";
        };
        EXPECT_TRUE(QTest::qWaitFor(listed, 30000)) << "not listed while its mixdown waits";
        EXPECT_FALSE(QFile::exists(take + QStringLiteral("/video-1-mixdown.mp4")));
        openGate();
        ASSERT_TRUE(finished.count() > 0 || finished.wait(120000));
        ASSERT_TRUE(listed());
        EXPECT_NEAR(library.recordings().first().duration, 4.0, 0.1);
        ASSERT_EQ(library.recordings().first().videos.size(), 1);
        EXPECT_EQ(library.recordings().first().videos[0].mixdown, QStringLiteral("video-1-mixdown.mp4"));
        EXPECT_TRUE(recoveryDecodes(take + QStringLiteral("/video-1-mixdown.mp4")));
    }
    EXPECT_TRUE(QJsonDocument::fromJson(readBytes(storage)).object().value(QStringLiteral("recordings")).toArray().size() == 1);
    vl::platform::UserDefaults::setConfigFolderOverride({});
    vl::platform::UserDefaults::resetSharedInstances();
}

} // namespace
