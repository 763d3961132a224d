#include "capabilities/dictation/tab/audio_transport_view.h"

#include "platform/ui/system_symbol.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace vl::dictation {

QString transportRateLabel(float rate, const QLocale& locale)
{
    if (std::floor(rate) == rate)
        return QString::number(int(rate)) + QStringLiteral("×");
    return locale.toString(double(rate), 'f', 2) + QStringLiteral("×");
}

QString transportDurationText(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("0:00");
    const auto whole = static_cast<qint64>(std::llround(seconds));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

std::vector<double> readWaveformLevels(const QString& path, int n, const platform::AudioFileReading& reader)
{
    if (n < 1)
        return {};
    constexpr int window = 2048;
    const auto info = reader.info(path);
    if (!info || info->frames < 1)
        return std::vector<double>(size_t(n), 0.22);
    const qint64 length = info->frames;
    const double d = n == 1 ? 1.0 : double(n - 1);
    const qint64 last = std::max<qint64>(length - window, 0);
    std::vector<qint64> starts;
    starts.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        starts.push_back(std::min(static_cast<qint64>(double(i) / d * double(length)), last));
    const auto windows = reader.firstChannelWindows(path, starts, window);
    if (!windows || windows->size() != size_t(n))
        return std::vector<double>(size_t(n), 0.22);
    std::vector<double> levels;
    levels.reserve(size_t(n));
    for (const auto& frames : *windows) {
        if (frames.empty()) {
            levels.push_back(0.12);
            continue;
        }
        float peak = 0;
        for (const float sample : frames)
            peak = std::max(peak, std::fabs(sample));
        levels.push_back(double(peak));
    }
    const double m = *std::max_element(levels.begin(), levels.end());
    if (!(m > 0))
        return std::vector<double>(size_t(n), 0.12);
    for (double& level : levels)
        level = std::max(std::min(level / m, 1.0), 0.1);
    return levels;
}

RecordingWaveform::RecordingWaveform(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(30);
    setMaximumHeight(30);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Audio progress"));
}

void RecordingWaveform::setAudioURL(const std::optional<QString>& url)
{
    if (url == m_audioURL)
        return;
    m_audioURL = url;
    if (!url)
        return;
    const int n = int(m_samples.size());
    QPointer<RecordingWaveform> self(this);
    const QString path = *url;
    QThreadPool::globalInstance()->start([self, path, n] {
        std::vector<double> levels = readWaveformLevels(path, n);
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [self, path, levels = std::move(levels)] {
                // A load that finishes after the file changed is dropped, so an earlier, slower
                // load never overwrites the bars of the current file.
                if (!self || self->m_audioURL != path)
                    return;
                self->m_samples = levels;
                self->update();
                Q_EMIT self->samplesLoaded();
            },
            Qt::QueuedConnection);
    });
}

void RecordingWaveform::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    setAccessibleDescription(QLocale().toString(progress * 100, 'f', 0) + QLocale().percent());
    update();
}

int RecordingWaveform::filledBars(double progress, int n)
{
    int filled = 0;
    for (int i = 0; i < n; ++i)
        if (progress >= double(i + 1) / n)
            filled = i + 1;
    return filled;
}

void RecordingWaveform::paintEvent(QPaintEvent* event)
{
    (void)event;
    const int n = int(m_samples.size());
    if (n == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double W = width();
    const double H = height();
    const double w = std::max((W - (n - 1) * 2.0) / n, 1.0);
    const QColor accent = palette().color(QPalette::Highlight);
    QColor secondary = palette().color(QPalette::PlaceholderText);
    secondary.setAlphaF(0.45);
    const int filled = filledBars(m_progress, n);
    for (int i = 0; i < n; ++i) {
        const double h = std::max(H * m_samples[size_t(i)], 3.0);
        painter.setBrush(i < filled ? accent : secondary);
        painter.drawRoundedRect(QRectF(i * (w + 2), (H - h) / 2, w, h), w / 2, w / 2);
    }
}

AudioTransportView::AudioTransportView(std::function<void()> togglePlayback, std::function<void(float)> setPlaybackRate,
                                       QWidget* parent)
    : QWidget(parent), m_toggle(std::move(togglePlayback)), m_setRate(std::move(setPlaybackRate))
{
    setFixedHeight(52);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(10);
    m_play = new QToolButton(this);
    m_play->setAutoRaise(true);
    m_play->setFixedSize(30, 30);
    m_play->setObjectName(QStringLiteral("transportPlay"));
    connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_toggle)
            m_toggle();
    });
    m_rates = new QComboBox(this);
    m_rates->setObjectName(QStringLiteral("transportRate"));
    m_rates->setToolTip(QStringLiteral("Playback speed"));
    m_rates->setAccessibleName(QStringLiteral("Playback speed"));
    for (const float rate : transportRates)
        m_rates->addItem(transportRateLabel(rate), double(rate));
    connect(m_rates, &QComboBox::activated, this, [this](int index) {
        if (!m_updating && m_setRate && index >= 0)
            m_setRate(transportRates[size_t(index)]);
    });
    m_waveform = new RecordingWaveform(this);
    m_duration = new QLabel(this);
    QFont caption = m_duration->font();
    caption.setPixelSize(11);
    caption.setStyleHint(QFont::Monospace);
    m_duration->setFont(caption);
    m_duration->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(m_play);
    row->addWidget(m_rates);
    row->addWidget(m_waveform, 1);
    row->addWidget(m_duration);
    update(m_state);
}

void AudioTransportView::update(const State& state)
{
    m_updating = true;
    m_state = state;
    const QString symbol = state.isPlaying ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    if (m_play->property("systemImage").toString() != symbol) {
        m_play->setProperty("systemImage", symbol);
        m_play->setIcon(platform::SystemSymbol::icon(symbol, palette().color(QPalette::WindowText)));
        m_play->setIconSize(QSize(16, 16));
    }
    const QString label = state.isPlaying ? QStringLiteral("Pause recording") : QStringLiteral("Play recording");
    m_play->setToolTip(label);
    m_play->setAccessibleName(label);
    m_play->setEnabled(state.hasAudio);
    m_rates->setEnabled(state.hasAudio);
    const auto found = std::find(transportRates.begin(), transportRates.end(), state.playbackRate);
    if (found != transportRates.end())
        m_rates->setCurrentIndex(int(found - transportRates.begin()));
    m_waveform->setAudioURL(state.audioURL);
    m_waveform->setProgress(state.progress);
    m_duration->setText(transportDurationText(state.duration));
    m_updating = false;
    QWidget::update();
}

void AudioTransportView::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.05);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.10);
    painter.setPen(QPen(line, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace vl::dictation
