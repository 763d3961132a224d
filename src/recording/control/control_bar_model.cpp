#include "recording/control/control_bar_model.h"

#include <QPointer>

#include <cmath>

namespace vl::recording {

namespace {

struct AudioWords {
    QString label, name, onImage, offImage, absentImage, inRecording;
};

AudioWords audioWords(RecordingAudioSource source)
{
    if (source == RecordingAudioSource::microphone)
        return {QStringLiteral("Microphone"), QStringLiteral("the microphone"), QStringLiteral("mic.fill"),
                QStringLiteral("mic.slash.fill"), QStringLiteral("mic.slash"), QString()};
    return {QStringLiteral("Computer’s sound"), QStringLiteral("the computer’s sound"),
            QStringLiteral("speaker.wave.2.fill"), QStringLiteral("speaker.slash.fill"), QStringLiteral("speaker.slash"),
            QStringLiteral(" in the recording")};
}

QString unit(qint64 count, const char* singular)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(singular)).arg(count == 1 ? "" : "s");
}

} // namespace

ControlBarModel::ControlBarModel(std::shared_ptr<ControlBarRecording> recording, support::Scheduler& scheduler,
                                 std::chrono::milliseconds confirmationTimeout, QObject* parent)
    : QObject(parent)
    , m_recording(std::move(recording))
    , m_scheduler(scheduler)
    , m_confirmationTimeout(confirmationTimeout)
{
}

ControlBarModel::~ControlBarModel() { m_timeout.cancel(); }

void ControlBarModel::setOnToggleDrawing(std::function<void()> toggle)
{
    m_onToggleDrawing = std::move(toggle);
    Q_EMIT changed();
}

void ControlBarModel::setDrawing(bool drawing)
{
    if (m_isDrawing == drawing)
        return;
    m_isDrawing = drawing;
    Q_EMIT changed();
}

void ControlBarModel::setQuestion(std::optional<ControlBarQuestion> question)
{
    if (m_question == question)
        return;
    m_question = question;
    Q_EMIT changed();
}

void ControlBarModel::setWorking(bool working)
{
    if (m_isWorking == working)
        return;
    m_isWorking = working;
    Q_EMIT changed();
}

bool ControlBarModel::canControl() const
{
    return m_recording->phase().isLive() && !m_isWorking;
}

bool ControlBarModel::canAct(ControlBarQuestion question) const
{
    const RecordingPhase phase = m_recording->phase();
    const bool phaseAllows = question == ControlBarQuestion::restart
        ? phase.isLive()
        : (phase.isLive() || phase.kind == RecordingPhase::Kind::starting);
    return phaseAllows && !m_isWorking;
}

void ControlBarModel::togglePause()
{
    if (!canControl())
        return;
    if (m_recording->phase().kind == RecordingPhase::Kind::paused)
        m_recording->resume();
    else
        m_recording->pause();
}

void ControlBarModel::toggleDrawing()
{
    if (canControl() && m_onToggleDrawing)
        m_onToggleDrawing();
}

void ControlBarModel::toggleAudio(RecordingAudioSource source)
{
    if (!canControl())
        return;
    const auto state =
        source == RecordingAudioSource::microphone ? m_recording->microphone() : m_recording->systemAudio();
    if (state == RecordingAudioSourceState::on)
        m_recording->switchAudioSource(source, false);
    else if (state == RecordingAudioSourceState::off)
        m_recording->switchAudioSource(source, true);
}

QCoro::Task<void> ControlBarModel::stop()
{
    if (!canControl())
        co_return;
    cancelQuestion();
    QPointer<ControlBarModel> self(this);
    std::shared_ptr<ControlBarRecording> recording = m_recording;
    setWorking(true);
    co_await recording->stop();
    if (self)
        self->setWorking(false);
}

void ControlBarModel::ask(ControlBarQuestion question)
{
    if (!canAct(question) || m_question == question)
        return;
    cancelQuestion();
    setQuestion(question);
    QPointer<ControlBarModel> self(this);
    m_timeout = m_scheduler.schedule(m_confirmationTimeout, [self] {
        if (self)
            self->cancelQuestion();
    });
}

QCoro::Task<void> ControlBarModel::confirm()
{
    if (!m_question)
        co_return;
    const ControlBarQuestion question = *m_question;
    cancelQuestion();
    if (!canAct(question))
        co_return;
    QPointer<ControlBarModel> self(this);
    std::shared_ptr<ControlBarRecording> recording = m_recording;
    setWorking(true);
    if (question == ControlBarQuestion::restart)
        co_await recording->restart();
    else
        co_await recording->discard();
    if (self)
        self->setWorking(false);
}

void ControlBarModel::cancelQuestion()
{
    m_timeout.cancel();
    m_timeout = {};
    setQuestion(std::nullopt);
}

ControlBarAudioButton ControlBarModel::audioButton(RecordingAudioSource source) const
{
    const auto state =
        source == RecordingAudioSource::microphone ? m_recording->microphone() : m_recording->systemAudio();
    const AudioWords words = audioWords(source);
    QString name = words.name;
    name[0] = name[0].toUpper();
    switch (state) {
    case RecordingAudioSourceState::notRecorded:
        return {words.absentImage, words.label, QStringLiteral("Not recorded"),
                name + QStringLiteral(" isn’t in this recording. Turn it on before you start recording."), false, false};
    case RecordingAudioSourceState::on:
        return {words.onImage, words.label, QStringLiteral("On"), QStringLiteral("Mute ") + words.name + words.inRecording,
                true, false};
    case RecordingAudioSourceState::off:
        return {words.offImage, words.label, QStringLiteral("Off"),
                QStringLiteral("Unmute ") + words.name + words.inRecording, true, false};
    case RecordingAudioSourceState::failed:
        return {words.absentImage, words.label, QStringLiteral("Stopped working"),
                name + QStringLiteral(" stopped working. The recording goes on without it."), false, true};
    }
    return {};
}

std::optional<double> ControlBarModel::meterLevel() const
{
    if (m_recording->microphone() != RecordingAudioSourceState::on)
        return std::nullopt;
    if (m_recording->phase().kind != RecordingPhase::Kind::recording)
        return 0.0;
    const double level = m_recording->microphoneLevel();
    if (!std::isfinite(level))
        return 0.04;
    return std::clamp(level, 0.04, 1.0);
}

QString ControlBarModel::timerText(double seconds)
{
    qint64 s = 0;
    if (std::isfinite(seconds))
        s = qint64(std::trunc(std::clamp(seconds, 0.0, 1'000'000'000.0)));
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString ControlBarModel::timerAccessibilityValue() const
{
    const double elapsed = m_recording->elapsed();
    const qint64 t = std::isfinite(elapsed) ? qint64(std::max(std::floor(elapsed), 0.0)) : 0;
    const qint64 hours = t / 3600, minutes = (t % 3600) / 60, seconds = t % 60;
    QStringList parts;
    if (hours > 0)
        parts << unit(hours, "hour");
    if (hours > 0 || minutes > 0)
        parts << unit(minutes, "minute");
    parts << unit(seconds, "second");
    QString text = parts.join(QStringLiteral(", "));
    if (m_recording->phase().kind == RecordingPhase::Kind::paused)
        text += QStringLiteral(", paused");
    return text;
}

} // namespace vl::recording
