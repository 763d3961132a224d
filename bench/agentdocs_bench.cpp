// Agent documents: writing the files and the JSON form of a one-hour document (3,600 spoken lines,
// 120 frames, 40 events), chapters and frame choice over two hours of scan samples, merging 36
// tiles of 50 lines, defusing 1 MB of text, one 1080p frame decoded at a time and written as a
// JPEG (seek included), and the text of a 1920 × 1080 terminal frame read at twice its size.
#include "agentdocs/agent_document_chapters.h"
#include "agentdocs/agent_document_job.h"
#include "platform/speech/linux/pocketsphinx_recognizer.h"
#include "recording/engine/transcript/recording_track_audio_reader.h"
#include "recording/engine/transcript/recording_transcriber.h"
#include "recording/engine/transcript/sample_recording_speech.h"
#include "agentdocs/agent_document_writer.h"
#include "agentdocs/frames/frame_extractor.h"
#include "agentdocs/frames/frame_picks.h"
#include "agentdocs/frames/frame_text_tiles.h"
#include "agentdocs/frames/upscaled_frame_text.h"
#include "agentdocs/text_defusing.h"
#include "platform/media/linux/libav_media_system.h"
#include "platform/vision/linux/tesseract_text_recognizer.h"

#include "bench_application.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using namespace vl::agentdocs;

AgentDocumentContent hourDocument()
{
    AgentDocumentContent content;
    content.facts.startedAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
    content.facts.duration = 3600;
    content.facts.displays = {{1920, 1080}};
    content.facts.version = QStringLiteral("1.0");
    content.facts.preparedAt = content.facts.startedAt.addSecs(4000);
    content.facts.wholeDisplays = true;
    for (int i = 0; i < 3600; ++i)
        content.transcript.lines.append(RecordingTranscriptLine::speech(
            i, i + 0.8, QStringLiteral("Line %1 says we open https://example.org/page and look at this button").arg(i)));
    for (int c = 0; c < 60; ++c)
        content.chapters.append(c * 60000);
    for (int f = 0; f < 120; ++f) {
        ReadFrame frame;
        frame.frame = {f * 30000, 1, FrameImportance::pointingOrChange};
        frame.image = QStringLiteral("/take/.agent-building/frames/") + frameFileStem(frame.frame) + QStringLiteral(".jpg");
        QList<FrameTextLine> lines;
        for (int l = 0; l < 40; ++l)
            lines.append({QStringLiteral("Menu item %1 of frame %2").arg(l).arg(f), QRectF(0.05 + 0.3 * (l % 3), 0.02 * l, 0.25, 0.018)});
        frame.text = lines;
        frame.size = FramePixelSize{1672, 940};
        content.frames.frames.append(frame);
    }
    AgentDocumentContent::InputTrack track;
    track.display = 1;
    track.file = QStringLiteral("input-1.json");
    track.clicksSaved = true;
    track.shortcutsSaved = true;
    for (int e = 0; e < 40; ++e)
        track.clicks.append({e * 90.0, 100.0 + e, 200.0, AgentDocumentContent::InputTrack::Button::left,
                             AgentDocumentContent::InputTrack::Phase::down});
    content.inputTracks = {track};
    return content;
}

void BM_WriterAndJsonOfAnHour(benchmark::State& state)
{
    const AgentDocumentContent content = hourDocument();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QMap<QString, QString> files = AgentDocumentWriter(content).files();
        bytes = files.value(QStringLiteral("recording.md")).size() + files.value(QStringLiteral("recording.json")).size();
        benchmark::DoNotOptimize(files);
    }
    state.counters["characters"] = double(bytes);
}
BENCHMARK(BM_WriterAndJsonOfAnHour)->Unit(benchmark::kMillisecond);

void BM_ChaptersAndFrameChoiceOfTwoHours(benchmark::State& state)
{
    // The scan's rhythm: every 0.5 s for 30 s, then every 2 s; a new picture every 20 s.
    const qint64 length = 2 * 3600 * 1000;
    AgentDocumentFrames::Inputs inputs;
    QList<vl::recording::ScreenScan::Sample> samples;
    QList<qint64> changes;
    vl::recording::ScreenFeaturePrint print;
    for (qint64 t = 0; t < length; t += t < 30000 ? 500 : 2000) {
        if (t % 20000 == 0) {
            QRandomGenerator random(quint32(t / 20000));
            print.cells.clear();
            for (int i = 0; i < vl::recording::ScreenFeaturePrint::columns * vl::recording::ScreenFeaturePrint::rows; ++i)
                print.cells.append(float(random.generateDouble()));
            if (t > 0)
                changes.append(t);
        }
        samples.append({t, print});
    }
    inputs.samples = {samples};
    inputs.changes = {changes};
    inputs.ends = {length};
    inputs.clicks = {{}};
    for (int i = 0; i < 7200; ++i)
        inputs.lines.append(RecordingTranscriptLine::speech(i, i + 0.7, QStringLiteral("and here we go on")));
    QList<QList<int>> changeLists{{}};
    for (const qint64 change : changes)
        changeLists[0].append(int(change));
    for (auto _ : state) {
        inputs.chapters = AgentDocumentChapters::starts(inputs.lines, int(length), 1, changeLists);
        const AgentDocumentFrames::Choice choice = AgentDocumentFrames::choose(inputs);
        benchmark::DoNotOptimize(choice);
        state.counters["frames"] = double(choice.frames.size());
    }
    state.counters["samples"] = double(samples.size());
}
BENCHMARK(BM_ChaptersAndFrameChoiceOfTwoHours)->Unit(benchmark::kMillisecond);

void BM_MergingThirtySixTiles(benchmark::State& state)
{
    const FrameTextTiles tiles = FrameTextTiles::of(20000, 20000);
    const QList<QRectF> rects = tiles.tileRects();
    QList<QList<FrameTextLine>> perTile;
    for (const QRectF& rect : rects) {
        QList<FrameTextLine> lines;
        for (int l = 0; l < 50; ++l)
            lines.append({QStringLiteral("Some line of text number %1").arg(l),
                          QRectF(rect.left() + 20, rect.top() + 10 + l * (rect.height() - 40) / 50, rect.width() * 0.6, 24)});
        perTile.append(lines);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(tiles.mergedLines(perTile));
}
BENCHMARK(BM_MergingThirtySixTiles)->Unit(benchmark::kMillisecond);

void BM_DefusingOneMegabyte(benchmark::State& state)
{
    QString text;
    while (text.size() < 1000000)
        text += QStringLiteral("See <b>this</b> at https://example.org or mail me@example.org ``` now\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(defused(text));
}
BENCHMARK(BM_DefusingOneMegabyte)->Unit(benchmark::kMillisecond);

QString benchMovie(QTemporaryDir& folder)
{
    const QString movie = folder.filePath(QStringLiteral("pattern.mov"));
    QProcess::execute(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                       QStringLiteral("-i"), QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=60"), QStringLiteral("-c:v"),
                       QStringLiteral("libx264"), QStringLiteral("-g"), QStringLiteral("120"), QStringLiteral("-pix_fmt"),
                       QStringLiteral("yuv420p"), movie});
    return movie;
}

void BM_FrameAtTimeToJpeg(benchmark::State& state)
{
    vl::bench::benchApplication();
    QTemporaryDir folder;
    const QString movie = benchMovie(folder);
    vl::platform::LibavMediaSystem media;
    std::unique_ptr<vl::platform::FrameReader> reader = media.openFrameReader(movie);
    // Times that jump back and forth, so that every read seeks.
    const double times[] = {41.3, 7.9, 55.1, 23.4, 3.2, 48.8, 15.6, 33.3};
    int index = 0;
    for (auto _ : state) {
        const std::optional<QImage> frame = reader->frameAt(times[index++ % 8]);
        const std::optional<QByteArray> jpeg = FrameExtractor::jpegData(*frame);
        benchmark::DoNotOptimize(jpeg);
    }
}
BENCHMARK(BM_FrameAtTimeToJpeg)->Unit(benchmark::kMillisecond);

QImage terminalFrame()
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(30, 30, 30));
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(QColor(220, 220, 220));
    for (int line = 0; line < 55; ++line)
        painter.drawText(QPointF(10, 18 + line * 19),
                         QStringLiteral("user@host:~/src/project$ make -j3 target_%1 && ./run --verbose --input data/file_%1.txt").arg(line));
    return image;
}

void BM_TerminalFrameTextAtTwice(benchmark::State& state)
{
    vl::bench::benchApplication();
    qputenv("OMP_THREAD_LIMIT", "1");
    const vl::platform::TesseractTextRecognizer recognizer;
    const QImage frame = terminalFrame();
    std::size_t lines = 0;
    std::vector<double> seconds;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        lines = UpscaledFrameText::read(recognizer, frame, frame.rect()).size();
        seconds.push_back(double(clock.nsecsElapsed()) / 1e9);
    }
    // The first read also starts the thread's tesseract engine, which each thread does once: it is
    // reported on its own, and the median is that of the reads.
    state.counters["first_s"] = seconds.front();
    std::sort(seconds.begin(), seconds.end());
    state.counters["median_s"] = seconds[seconds.size() / 2];
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_TerminalFrameTextAtTwice)->Unit(benchmark::kMillisecond)->Iterations(3);

// A minute of 1080p with words drawn from 20 s on and goforward.raw said every 6 s, read with the
// real tools (libav, pocketsphinx, tesseract); the seconds of each step are reported.
void BM_WholeJobOfAMinute(benchmark::State& state)
{
    vl::bench::benchApplication();
    QTemporaryDir root;
    const QString take = root.filePath(QStringLiteral("1700000000"));
    QDir().mkpath(take);
    const QString movie = take + QStringLiteral("/video-1.mov");
    QProcess::execute(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                       QStringLiteral("-i"), QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=60"),
                       QStringLiteral("-stream_loop"), QStringLiteral("-1"), QStringLiteral("-f"), QStringLiteral("s16le"),
                       QStringLiteral("-ar"), QStringLiteral("16000"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-i"),
                       QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw"), QStringLiteral("-vf"),
                       QStringLiteral("drawbox=x=0:y=300:w=1920:h=300:color=white:t=fill:enable='gte(t,20)',"
                                      "drawtext=text='Quarterly report':fontsize=96:fontcolor=black:x=200:y=380:enable='gte(t,20)'"),
                       QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                       QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), movie});
    const QJsonObject video{{QStringLiteral("file"), QStringLiteral("video-1.mov")}, {QStringLiteral("width"), 1920},
                            {QStringLiteral("height"), 1080}, {QStringLiteral("duration"), 60.0},
                            {QStringLiteral("tracks"), QJsonArray{QStringLiteral("microphone")}}};
    QFile meta(take + QStringLiteral("/meta.json"));
    meta.open(QIODevice::WriteOnly);
    meta.write(QJsonDocument(QJsonObject{{QStringLiteral("startedAt"), QStringLiteral("2025-03-01T09:30:00Z")},
                                         {QStringLiteral("target"), QStringLiteral("display")},
                                         {QStringLiteral("videos"), QJsonArray{video}}})
                   .toJson());
    meta.close();

    auto media = std::make_shared<vl::platform::LibavMediaSystem>();
    auto audio = std::make_shared<const vl::recording::RecordingTrackAudioReader>(*media);
    auto speech = std::make_shared<vl::recording::SampleRecordingSpeech>(
        []() -> std::unique_ptr<vl::platform::SampleSpeechRecognizing> { return std::make_unique<vl::platform::PocketSphinxRecognizer>(); });
    const AgentDocumentTools tools = AgentDocumentTools::live(std::make_shared<vl::recording::RecordingTranscriber>(speech, audio), media,
                                                              std::make_shared<vl::platform::TesseractTextRecognizer>());
    std::map<AgentDocumentStep, double> seconds;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        AgentDocumentStep current = AgentDocumentStep::reading;
        const AgentDocumentJob::Progress progress = [&](AgentDocumentStep step, double) {
            if (step != current) {
                seconds[current] += double(clock.restart()) / 1000;
                current = step;
            }
        };
        bool failed = false;
        QCoro::waitFor([](AgentDocumentJob job, QString folder, AgentDocumentJob::Progress report, bool* failure) -> QCoro::Task<void> {
            try {
                QCoro::Task<QString> running = job.run(folder, report);
                co_await std::move(running);
            } catch (...) {
                *failure = true;
            }
        }(AgentDocumentJob(tools), take, progress, &failed));
        seconds[current] += double(clock.restart()) / 1000;
        if (failed)
            state.SkipWithError("the job failed");
    }
    const char* names[] = {"reading_s", "transcript_s", "screen_s", "chapters_s", "frames_s", "writing_s"};
    for (const auto& [step, value] : seconds)
        state.counters[names[int(step)]] = value / double(state.iterations());
    state.counters["frames"] = double(QDir(take + QStringLiteral("/agent/frames")).entryList({QStringLiteral("*.jpg")}).size());
}
BENCHMARK(BM_WholeJobOfAMinute)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
