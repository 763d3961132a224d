// Builds of take folders holding movies made with ffmpeg (a test pattern, a tone and words drawn
// on a white band from 4 s on), with meta.json and input-1.json written here. The transcript is
// scripted; the screen is the real one (libav frames, tesseract text) or a scripted one.
#include "agentdocs/agent_document_folder.h"
#include "agentdocs/agent_document_job.h"
#include "agentdocs/agent_document_recording.h"
#include "agentdocs/agent_document_status.h"
#include "agentdocs/frames/frame_extractor.h"
#include "agentdocs/frames/upscaled_frame_text.h"
#include "common/await_task.h"
#include "common/test_support.h"
#include "foundation/file_error.h"
#include "platform/bundle_info.h"
#include "platform/media/linux/libav_media_system.h"
#include "platform/vision/linux/tesseract_text_recognizer.h"
#include "platform/speech/linux/pocketsphinx_recognizer.h"
#include "recording/engine/input/recording_input_track.h"
#include "recording/engine/transcript/recording_track_audio_reader.h"
#include "recording/engine/transcript/recording_transcriber.h"
#include "recording/engine/transcript/sample_recording_speech.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace vl::agentdocs {
namespace {

const QString drawnWords = QStringLiteral("Quarterly report");

const QString goForwardRaw = QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw");

// One movie per test binary run, copied into each take: the pattern with a tone, or with the
// words of goforward.raw 1.5 s in.
QString patternMovie(bool speech = false)
{
    static QTemporaryDir folder;
    static QString movies[2];
    QString& movie = movies[speech ? 1 : 0];
    if (!movie.isEmpty())
        return movie;
    movie = folder.filePath(speech ? QStringLiteral("speech.mov") : QStringLiteral("pattern.mov"));
    const QStringList sound = speech ? QStringList{QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ar"),
                                                   QStringLiteral("16000"), QStringLiteral("-ac"), QStringLiteral("1"),
                                                   QStringLiteral("-i"), goForwardRaw, QStringLiteral("-af"),
                                                   QStringLiteral("adelay=1500,apad"), QStringLiteral("-t"), QStringLiteral("8")}
                                     : QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                   QStringLiteral("sine=frequency=440:duration=8")};
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                  QStringLiteral("-i"), QStringLiteral("testsrc2=size=1280x720:rate=10:duration=8")} + sound + QStringList{
                  QStringLiteral("-vf"),
                  QStringLiteral("drawbox=x=0:y=200:w=1280:h=200:color=white:t=fill:enable='gte(t,4)',"
                                 "drawtext=text='%1':fontsize=72:fontcolor=black:x=120:y=260:enable='gte(t,4)'")
                      .arg(drawnWords),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                  QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-ar"), QStringLiteral("48000"), movie});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        movie.clear();
    return movie;
}

class ScriptedTranscriber final : public AgentDocumentTranscribing {
public:
    RecordingTranscript transcript_{std::nullopt, platform::RecordingAudioSource::systemAudio,
                                    {RecordingTranscriptLine::speech(0.5, 2.0, QStringLiteral("Here is the report")),
                                     RecordingTranscriptLine::speech(4.5, 6.0, QStringLiteral("look at this button"))}};
    std::exception_ptr failure;
    std::function<void()> during;
    support::CancellationSource* cancelDuring = nullptr;
    QCoro::Task<RecordingTranscript> transcript(recording::RecordingVideo, std::function<void(double)> progress,
                                                support::CancellationToken cancel) override
    {
        if (progress)
            progress(0.5);
        if (during)
            during();
        if (cancelDuring)
            cancelDuring->cancel();
        if (failure)
            std::rethrow_exception(failure);
        if (cancel.isCancelled())
            throw recording::RecordingTranscriptionCancelled();
        co_return transcript_;
    }
};

class ScriptedScreen final : public AgentDocumentScreen {
public:
    std::exception_ptr scanFailure;
    std::exception_ptr readFailure;
    QList<PickedFrame> asked;
    QCoro::Task<recording::ScreenScan> scanChanges(QStringList videos, support::CancellationToken) override
    {
        if (scanFailure)
            std::rethrow_exception(scanFailure);
        QList<QList<recording::ScreenScan::Sample>> displays;
        QList<qint64> ends;
        for (qsizetype i = 0; i < videos.size(); ++i) {
            displays.append(QList<recording::ScreenScan::Sample>{});
            ends.append(0);
        }
        co_return recording::ScreenScan::build(displays, ends, recording::ScreenScan::defaultThreshold);
    }
    QCoro::Task<FrameReading> readFrames(QList<PickedFrame> frames, int, QStringList, QString, support::CancellationToken) override
    {
        asked = frames;
        if (readFailure)
            std::rethrow_exception(readFailure);
        co_return FrameReading{};
    }
};

class AgentDocumentJobTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString take;
    std::shared_ptr<ScriptedTranscriber> transcriber = std::make_shared<ScriptedTranscriber>();
    std::shared_ptr<ScriptedScreen> scripted = std::make_shared<ScriptedScreen>();
    QList<std::pair<AgentDocumentStep, double>> reports;

    void SetUp() override
    {
        VL_REQUIRE_PACKAGE(!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(), "ffmpeg", "ffmpeg for test movies");
        ASSERT_FALSE(patternMovie().isEmpty()) << "ffmpeg made no movie";
        take = root.filePath(QStringLiteral("1700000000"));
        QDir().mkpath(take);
        ASSERT_TRUE(QFile::copy(patternMovie(), take + QStringLiteral("/video-1.mov")));
    }

    void writeMeta(bool leftAsRecorded = false, const QString& track = QStringLiteral("systemAudio"))
    {
        QJsonObject video{{QStringLiteral("file"), QStringLiteral("video-1.mov")},
                          {QStringLiteral("width"), 1280},
                          {QStringLiteral("height"), 720},
                          {QStringLiteral("duration"), 8.0},
                          {QStringLiteral("tracks"), QJsonArray{track}},
                          {QStringLiteral("input"), QStringLiteral("input-1.json")},
                          {QStringLiteral("leftAsRecorded"), leftAsRecorded}};
        const QJsonObject meta{{QStringLiteral("startedAt"), QStringLiteral("2025-03-01T09:30:00Z")},
                               {QStringLiteral("target"), QStringLiteral("display")},
                               {QStringLiteral("videos"), QJsonArray{video}}};
        QFile file(take + QStringLiteral("/meta.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(meta).toJson());
        recording::RecordingInputTrack input;
        input.video = QStringLiteral("video-1.mov");
        input.width = 1280;
        input.height = 720;
        input.clicksSaved = true;
        input.shortcutsSaved = true;
        input.clicks = {{5.0, 300, 300, recording::RecordingInputTrack::Button::left, recording::RecordingInputTrack::Phase::down},
                        {5.1, 300, 300, recording::RecordingInputTrack::Button::left, recording::RecordingInputTrack::Phase::up}};
        input.shortcuts = {{6.0, {QStringLiteral("⌃"), QStringLiteral("S")}, QStringLiteral("Save")}};
        QFile inputFile(take + QStringLiteral("/input-1.json"));
        ASSERT_TRUE(inputFile.open(QIODevice::WriteOnly));
        inputFile.write(input.encoded());
    }

    AgentDocumentTools tools(std::shared_ptr<AgentDocumentScreen> screen)
    {
        AgentDocumentTools tools;
        tools.transcriber = transcriber;
        tools.screen = std::move(screen);
        tools.version = QStringLiteral("9.9");
        tools.now = [] { return QDateTime(QDate(2025, 3, 2), QTime(8, 0), Qt::UTC); };
        tools.timeZone = QTimeZone::utc();
        return tools;
    }

    std::shared_ptr<AgentDocumentScreen> realScreen()
    {
        return std::make_shared<LiveAgentScreen>(std::make_shared<platform::LibavMediaSystem>(),
                                                 std::make_shared<UpscaledFrameText>(std::make_shared<platform::TesseractTextRecognizer>()));
    }

    QString run(std::shared_ptr<AgentDocumentScreen> screen, support::CancellationToken cancel = {})
    {
        return test::awaitTask(AgentDocumentJob(tools(std::move(screen)))
                                   .run(take, [this](AgentDocumentStep step, double fraction) { reports.append({step, fraction}); },
                                        cancel));
    }

    std::optional<AgentDocumentFailure> failureOf(std::shared_ptr<AgentDocumentScreen> screen)
    {
        try {
            run(std::move(screen));
        } catch (const AgentDocumentFailureError& error) {
            return error.failure();
        }
        return std::nullopt;
    }

    QString readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

TEST_F(AgentDocumentJobTest, ARecordingBecomesADocumentWithItsFramesAndTheirWords)
{
    platform::TesseractTextRecognizer recognizer;
    VL_REQUIRE_PACKAGE(recognizer.installedLanguages().contains(QStringLiteral("eng")), "tesseract-ocr-eng", "English data for tesseract");
    writeMeta();
    {
        const std::lock_guard lock(agentDocumentFolderLock());
        swapInAgentDocument(writeAgentDocumentNote(AgentDocumentStatus::preparing(AgentDocumentStep::reading), take), take);
    }
    const QString document = run(realScreen());
    EXPECT_EQ(document, take + QStringLiteral("/agent/recording.md"));
    EXPECT_EQ(reports.last(), std::make_pair(AgentDocumentStep::writing, 1.0));
    EXPECT_TRUE(reports.contains(std::make_pair(AgentDocumentStep::transcript, 0.5)));
    EXPECT_FALSE(QFileInfo::exists(take + QStringLiteral("/.agent-building")));

    const QString text = readAll(document);
    EXPECT_TRUE(text.startsWith(QStringLiteral("<!-- vellumet-agent-document version=1 -->\n# Recording 2025-03-01 09:30\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[0:04] look at this button")));
    EXPECT_TRUE(text.contains(QStringLiteral("left click at 300, 300")));
    EXPECT_TRUE(text.contains(QStringLiteral("pressed Ctrl+S (Save)"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("⌃"))) << "another system's key symbols";

    // The frames after the words appeared carry them in their text files.
    QString wordsFound;
    QDirIterator frames(take + QStringLiteral("/agent/frames"), {QStringLiteral("*.txt")});
    int images = int(QDir(take + QStringLiteral("/agent/frames")).entryList({QStringLiteral("*.jpg")}).size());
    EXPECT_GE(images, 2);
    while (frames.hasNext())
        wordsFound += readAll(frames.next());
    EXPECT_TRUE(wordsFound.contains(drawnWords)) << wordsFound.toStdString();
    EXPECT_EQ(AgentDocumentState::read(take).kind, AgentDocumentState::Kind::ready);
    for (const QString& name : QDir(take + QStringLiteral("/agent/frames")).entryList({QStringLiteral("*.jpg")}))
        EXPECT_EQ(QImage(take + QStringLiteral("/agent/frames/") + name).size(), QSize(1280, 720)) << name.toStdString();
}

TEST_F(AgentDocumentJobTest, TheWordsSaidComeBackWithTheirTimes)
{
    VL_REQUIRE_PACKAGE(QFile::exists(goForwardRaw), "pocketsphinx", "pocketsphinx's test recording");
    VL_REQUIRE_PACKAGE(QFile::exists(QStringLiteral("/usr/share/pocketsphinx/model/en-us/en-us")), "pocketsphinx-en-us",
                       "the US English model");
    const QString movie = patternMovie(true);
    ASSERT_FALSE(movie.isEmpty());
    QFile::remove(take + QStringLiteral("/video-1.mov"));
    ASSERT_TRUE(QFile::copy(movie, take + QStringLiteral("/video-1.mov")));
    writeMeta(false, QStringLiteral("microphone"));
    auto media = std::make_shared<platform::LibavMediaSystem>();
    auto audio = std::make_shared<const recording::RecordingTrackAudioReader>(*media);
    auto speech = std::make_shared<recording::SampleRecordingSpeech>(
        []() -> std::unique_ptr<platform::SampleSpeechRecognizing> { return std::make_unique<platform::PocketSphinxRecognizer>(); });
    AgentDocumentTools live = tools(std::make_shared<ScriptedScreen>());
    live.transcriber = std::make_shared<RecordingTranscriberTool>(std::make_shared<recording::RecordingTranscriber>(speech, audio));
    const QString document =
        test::awaitTask(AgentDocumentJob(live).run(take, [](AgentDocumentStep, double) {}, support::CancellationToken()));
    const QString text = readAll(document);
    // pocketsphinx hears the words about 2 s in, after the 1.5 s of silence.
    EXPECT_TRUE(text.contains(QStringLiteral("[0:01] go forward ten meters")) || text.contains(QStringLiteral("[0:02] go forward ten meters")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Speech from the microphone"))) << "the facts name the track heard";
}

TEST_F(AgentDocumentJobTest, EveryFailureIsNamedAndLeavesNoBuild)
{
    writeMeta();
    struct Case {
        const char* what;
        std::function<void()> arrange;
        AgentDocumentFailure failure;
    };
    const std::vector<Case> cases = {
        {"no speech model",
         [this] { transcriber->failure = std::make_exception_ptr(speech::RecordingTranscriptFailure::speechModelMissing()); },
         AgentDocumentFailure::speechModelMissing},
        {"unreadable sound",
         [this] { transcriber->failure = std::make_exception_ptr(speech::RecordingTranscriptFailure::audioUnreadable()); },
         AgentDocumentFailure::audioUnreadable},
        {"another transcript error", [this] { transcriber->failure = std::make_exception_ptr(std::runtime_error("x")); },
         AgentDocumentFailure::transcriptFailed},
        {"no frame", [this] { scripted->scanFailure = std::make_exception_ptr(FrameExtractionFailure()); },
         AgentDocumentFailure::noFrameRead},
        {"a full disk", [this] { scripted->readFailure = std::make_exception_ptr(foundation::FileError::posix(ENOSPC)); },
         AgentDocumentFailure::diskFull},
        {"another screen error", [this] { scripted->scanFailure = std::make_exception_ptr(std::runtime_error("x")); },
         AgentDocumentFailure::failed},
        {"a touched video",
         [this] {
             transcriber->during = [this] {
                 QFile file(take + QStringLiteral("/video-1.mov"));
                 ASSERT_TRUE(file.open(QIODevice::Append));
                 file.write("more");
             };
         },
         AgentDocumentFailure::recordingChanged},
    };
    for (const Case& c : cases) {
        transcriber = std::make_shared<ScriptedTranscriber>();
        scripted = std::make_shared<ScriptedScreen>();
        c.arrange();
        EXPECT_EQ(failureOf(scripted), c.failure) << c.what;
        EXPECT_FALSE(QFileInfo::exists(take + QStringLiteral("/.agent-building"))) << c.what;
        EXPECT_FALSE(QFileInfo::exists(take + QStringLiteral("/agent"))) << c.what;
    }
    transcriber = std::make_shared<ScriptedTranscriber>();
    EXPECT_EQ(failureOf(std::make_shared<InertAgentScreen>()), AgentDocumentFailure::noFrameRead);
    EXPECT_FALSE(reports.contains(std::make_pair(AgentDocumentStep::writing, 1.0)));
}

TEST_F(AgentDocumentJobTest, ATakeWithoutReadableVideoOrMetadataFailsEarly)
{
    writeMeta(true);
    EXPECT_EQ(failureOf(scripted), AgentDocumentFailure::nothingToRead);
    EXPECT_EQ(reports, (QList<std::pair<AgentDocumentStep, double>>{{AgentDocumentStep::reading, 0}}));

    QFile::remove(take + QStringLiteral("/meta.json"));
    EXPECT_EQ(failureOf(scripted), AgentDocumentFailure::recordingMissing);
    EXPECT_TRUE(QFileInfo::exists(take)) << "a take that still holds files stays";
    QDir(take).removeRecursively();
    QDir().mkpath(take);
    EXPECT_EQ(failureOf(scripted), AgentDocumentFailure::recordingMissing);
    EXPECT_FALSE(QFileInfo::exists(take)) << "an empty deleted take goes";
}

TEST_F(AgentDocumentJobTest, ACancelledBuildIsNoFailureAndLeavesNothing)
{
    writeMeta();
    support::CancellationSource source;
    transcriber->cancelDuring = &source;
    EXPECT_THROW(run(scripted, source.token()), AgentDocumentCancelled);
    EXPECT_FALSE(QFileInfo::exists(take + QStringLiteral("/.agent-building")));
}

TEST_F(AgentDocumentJobTest, AScanOfEmptyVideosWritesADocumentWithoutFrames)
{
    writeMeta();
    const QString document = run(scripted);
    EXPECT_TRUE(scripted->asked.isEmpty());
    EXPECT_TRUE(readAll(document).contains(QStringLiteral("## Transcript")));
    EXPECT_FALSE(readAll(document).contains(QStringLiteral("## Frames")));
    const std::optional<AgentDocumentSource> source =
        AgentDocumentSource::decoded(readAll(take + QStringLiteral("/agent/source.json")).toUtf8());
    ASSERT_TRUE(source);
    EXPECT_EQ(source->preparedAt, QDateTime(QDate(2025, 3, 2), QTime(8, 0), Qt::UTC));
    EXPECT_EQ(source->videos, AgentDocumentSource::currentVideos(AgentDocumentRecording::read(take)));
}

// The document names the program's version: the bundle's, as the program is released.
TEST(AgentDocumentToolsVersion, TheLiveToolsCarryTheProgramsVersion)
{
    platform::BundleInfo::setMainForTesting(
        platform::BundleInfo::fromValues({{platform::BundleInfo::versionKey, QStringLiteral("2.7.1")}}));
    const AgentDocumentTools tools = AgentDocumentTools::live(nullptr, nullptr, nullptr);
    platform::BundleInfo::setMainForTesting(std::nullopt);
    EXPECT_EQ(tools.version, QStringLiteral("2.7.1"));
}

// A take of a terminal in a large type at the screen's corner (a screenshot of xterm, recorded as
// a movie is): the frame the extractor takes from it carries the terminal's words. Doubled for
// the recogniser, text this large gave no line at all.
TEST(AgentDocumentFramesTest, AFrameOfALargeTerminalCarriesItsWords)
{
    platform::TesseractTextRecognizer recognizer;
    VL_REQUIRE_PACKAGE(recognizer.installedLanguages().contains(QStringLiteral("eng")), "tesseract-ocr-eng", "English data for tesseract");
    VL_REQUIRE_PACKAGE(!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(), "ffmpeg", "ffmpeg for test movies");
    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("video-1.mov"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-loop"), QStringLiteral("1"),
                  QStringLiteral("-i"), QStringLiteral(VL_FIXTURES_DIR "/agentdocs/large-terminal-at-the-screens-corner.png"),
                  QStringLiteral("-t"), QStringLiteral("2"), QStringLiteral("-r"), QStringLiteral("10"), QStringLiteral("-c:v"),
                  QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), movie});
    ASSERT_TRUE(ffmpeg.waitForFinished(120000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    const QString frames = dir.filePath(QStringLiteral("frames"));
    ASSERT_TRUE(QDir().mkpath(frames));
    const FrameExtractor extractor(std::make_shared<UpscaledFrameText>(std::make_shared<platform::TesseractTextRecognizer>()),
                                   std::make_shared<platform::LibavMediaSystem>());
    const FrameReading reading = test::awaitTask(extractor.read({PickedFrame{1000, 1, FrameImportance::timer}}, {movie}, frames));
    ASSERT_EQ(reading.frames.size(), 1);
    ASSERT_TRUE(reading.frames.first().text.has_value());
    QStringList words;
    for (const FrameTextLine& line : *reading.frames.first().text)
        words << line.text;
    EXPECT_FALSE(words.isEmpty()) << "no line read";
    EXPECT_TRUE(words.join(u' ').contains(QStringLiteral("finishe"), Qt::CaseInsensitive)) << words.join(u'|').toStdString();
    EXPECT_TRUE(words.join(u' ').contains(QStringLiteral("line"), Qt::CaseInsensitive)) << words.join(u'|').toStdString();
}

} // namespace
} // namespace vl::agentdocs
