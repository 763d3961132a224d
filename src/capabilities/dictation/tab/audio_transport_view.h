#pragma once

// The one-line audio player of a dictation and of a spoken translation: play/pause, the speed
// menu, a bar waveform of the file that fills as playback advances, and the duration. It owns no
// player: the caller passes the state in with update() and takes the user's actions through two
// callbacks. The waveform reads coarse peak levels off the main thread.
//
// Main thread only, except readLevels.
#include "platform/audio/audio_file_reader.h"

#include <QLocale>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QToolButton;

namespace vl::dictation {

// The speeds offered, in menu order.
inline constexpr std::array<float, 6> transportRates{0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f};

// A whole speed as an integer, any other with two fraction digits in the locale, then "×".
QString transportRateLabel(float rate, const QLocale& locale = QLocale());
// Minutes and two-digit seconds ("1:05"; an hour or more counts on in minutes: "75:00"); "0:00"
// for what cannot be written (negative, not finite).
QString transportDurationText(double seconds);

// `n` peak levels 0.1...1 of the first channel, read from 2048-frame windows spread evenly from the
// start to the end of the file. An unreadable or empty file gives n × 0.22, a silent one n × 0.12;
// a window that yields nothing counts 0.12 before normalising. Never fails.
std::vector<double> readWaveformLevels(const QString& path, int n,
                                       const platform::AudioFileReading& reader = platform::audioFileReader());

class RecordingWaveform final : public QWidget {
    Q_OBJECT
public:
    explicit RecordingWaveform(QWidget* parent = nullptr);

    // A new file starts a load; none leaves the bars as they are.
    void setAudioURL(const std::optional<QString>& url);
    void setProgress(double progress);
    const std::vector<double>& samples() const { return m_samples; }
    double progress() const { return m_progress; }
    // Accent bars for `progress` out of n: those whose end the progress reached.
    static int filledBars(double progress, int n);

Q_SIGNALS:
    void samplesLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_audioURL;
    double m_progress = 0;
    std::vector<double> m_samples = std::vector<double>(64, 0.22);
};

class AudioTransportView final : public QWidget {
    Q_OBJECT
public:
    struct State {
        bool isPlaying = false;
        double progress = 0;
        double duration = 0;
        float playbackRate = 1;
        bool hasAudio = false;
        std::optional<QString> audioURL;
    };

    AudioTransportView(std::function<void()> togglePlayback, std::function<void(float)> setPlaybackRate,
                       QWidget* parent = nullptr);

    void update(const State& state);
    const State& state() const { return m_state; }
    QToolButton* playButton() const { return m_play; }
    QComboBox* rateMenu() const { return m_rates; }
    RecordingWaveform* waveform() const { return m_waveform; }
    QLabel* durationLabel() const { return m_duration; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    State m_state;
    std::function<void()> m_toggle;
    std::function<void(float)> m_setRate;
    QToolButton* m_play = nullptr;
    QComboBox* m_rates = nullptr;
    RecordingWaveform* m_waveform = nullptr;
    QLabel* m_duration = nullptr;
    bool m_updating = false;
};

} // namespace vl::dictation
