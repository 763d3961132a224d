// The Dictation interface: filtering 1,000 history entries with a query (one keystroke), the
// waveform levels of a 60-minute 48 kHz stereo recording read through libav, and the indicator repainting its level
// bars after a level change.
#include "capabilities/dictation/notch/dictation_indicator_controller.h"
#include "capabilities/dictation/notch/dictation_notch_view.h"
#include "capabilities/dictation/tab/audio_transport_view.h"
#include "capabilities/dictation/tab/dictation_tab_content.h"

#include "foundation/file_manager.h"
#include "platform/audio/linux/libav_audio_file_reader.h"
#include "platform/audio/wav_file_writer.h"
#include "platform/overlay/simulated_overlay_window_system.h"
#include "support/manual_scheduler.h"

#include "bench_application.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

using vl::speech::DictationRecordingMetadata;

void BM_DictationTabFilterThousandEntries(benchmark::State& state)
{
    vl::bench::benchApplication();
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("recordings"));
    vl::speech::DictationHistoryService history(vl::foundation::FileManager::standard(), folder, QStringLiteral("1.0"));
    const QStringList words{QStringLiteral("meeting"), QStringLiteral("notes"), QStringLiteral("forward"),
                            QStringLiteral("remember"), QStringLiteral("groceries"), QStringLiteral("tomorrow")};
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-30);
    for (int i = 0; i < 1000; ++i) {
        DictationRecordingMetadata metadata;
        metadata.id = QString::number(1'700'000'000 + i);
        metadata.datetime = start.addSecs(i * 600);
        metadata.duration = 12;
        metadata.languageSelected = QStringLiteral("en-US");
        metadata.result = QStringLiteral("please %1 the %2 about item %3 before the %4 review")
                              .arg(words[i % 6], words[(i + 1) % 6], QString::number(i), words[(i + 3) % 6]);
        metadata.audioFile = QStringLiteral("output.wav");
        metadata.appVersion = QStringLiteral("1.0");
        metadata.state = vl::speech::DictationRecordingState::completed;
        const QString at = QDir(folder).filePath(metadata.id);
        QDir().mkpath(at);
        history.writeMetadata(metadata, at);
    }
    history.reload();
    vl::dictation::DictationTabContent::Environment environment;
    environment.history = &history;
    environment.player = std::make_unique<vl::speech::DictationAudioPlayer>(nullptr);
    environment.filter = [] { return std::optional<vl::dictation::DictationTabFilter>(vl::dictation::DictationTabFilter::thisWeek); };
    vl::dictation::DictationTabContent tab(std::move(environment));
    if (history.entries().size() != 1000)
        state.SkipWithError("the history did not load 1,000 entries");
    for (auto _ : state)
        benchmark::DoNotOptimize(tab.rowCount(QStringLiteral("groceries ab")));
}
BENCHMARK(BM_DictationTabFilterThousandEntries)->Unit(benchmark::kMillisecond);

void BM_WaveformLevelsOfAnHourAt48kStereo(benchmark::State& state)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("hour.wav"));
    {
        // An hour of 48 kHz 16-bit stereo: the header, then the data as a sparse file.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        const qint64 dataBytes = qint64(3600) * 48000 * 2 * 2;
        file.write(vl::platform::WavFileWriter::header({48000, 2, vl::platform::AudioSampleType::int16}, dataBytes));
        file.resize(file.size() + dataBytes);
        file.seek(file.size() - 4);
        file.write(QByteArray("\x10\x20\x10\x20", 4));
    }
    // Through the reader the program installs: libav, 64 seeks of 2048 frames.
    const vl::platform::LibavAudioFileReader reader;
    if (reader.info(path).value_or(vl::platform::AudioFileInfo{}).frames != qint64(3600) * 48000)
        state.SkipWithError("libav did not read the hour");
    for (auto _ : state)
        benchmark::DoNotOptimize(vl::dictation::readWaveformLevels(path, 64, reader));
}
BENCHMARK(BM_WaveformLevelsOfAnHourAt48kStereo)->Unit(benchmark::kMillisecond);

void BM_IndicatorLevelBarsRepaint(benchmark::State& state)
{
    vl::bench::benchApplication();
    vl::support::ManualScheduler scheduler;
    vl::platform::SimulatedOverlayWindowSystem windows;
    vl::dictation::DictationIndicatorController::Environment environment;
    environment.scheduler = &scheduler;
    environment.windows = &windows;
    environment.mainScreen = [] {
        return std::optional<vl::app::NotchScreen>(
            vl::app::NotchScreen{QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1050), 0, std::nullopt, std::nullopt, nullptr});
    };
    vl::dictation::DictationIndicatorController controller(std::move(environment));
    controller.setFinishShortcut(QStringLiteral("⌥⌘ Space"));
    controller.show(vl::speech::DictationPhase{vl::speech::DictationPhase::Kind::recording, {}});
    auto* view = controller.panel();
    const QRect bars = view->levelBarsRect().toAlignedRect();
    // What a level change repaints: the bars' rectangle of the view, drawn into an image.
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    float level = 0;
    for (auto _ : state) {
        level = level > 0.9f ? 0.05f : level + 0.05f;
        controller.state().setLevel(level);
        view->render(&image, bars.topLeft(), QRegion(bars));
    }
}
BENCHMARK(BM_IndicatorLevelBarsRepaint)->Unit(benchmark::kMicrosecond);

} // namespace
