#pragma once

// The model behind the floating control bar of a take: which controls may act, the two-step
// confirmation of restart and discard with its time-out, the busy state while a stop, restart or
// discard runs, the drawing toggle, and every text the bar shows about the timer and the two sounds.
//
// Main thread only.
#include "recording/control/recording_controller.h"
#include "support/scheduler.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vl::recording {

// What the bar reads of the take and asks of it (the recording controller).
class ControlBarRecording {
public:
    virtual ~ControlBarRecording() = default;
    virtual RecordingPhase phase() const = 0;
    virtual double elapsed() const = 0;
    virtual RecordingAudioSourceState microphone() const = 0;
    virtual RecordingAudioSourceState systemAudio() const = 0;
    virtual float microphoneLevel() const = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void switchAudioSource(RecordingAudioSource source, bool on) = 0;
    virtual QCoro::Task<void> stop() = 0;
    virtual QCoro::Task<void> discard() = 0;
    virtual QCoro::Task<void> restart() = 0;
};

// The controller as the bar sees it.
class ControllerBarRecording final : public ControlBarRecording {
public:
    explicit ControllerBarRecording(RecordingController& controller) : m_controller(controller) {}
    RecordingPhase phase() const override { return m_controller.phase(); }
    double elapsed() const override { return m_controller.elapsed(); }
    RecordingAudioSourceState microphone() const override { return m_controller.microphone(); }
    RecordingAudioSourceState systemAudio() const override { return m_controller.systemAudio(); }
    float microphoneLevel() const override { return m_controller.microphoneLevel(); }
    void pause() override { m_controller.pause(); }
    void resume() override { m_controller.resume(); }
    void switchAudioSource(RecordingAudioSource source, bool on) override { m_controller.switchAudioSource(source, on); }
    QCoro::Task<void> stop() override { return m_controller.stop(); }
    QCoro::Task<void> discard() override { return m_controller.discard(); }
    QCoro::Task<void> restart() override { return m_controller.restart(); }

private:
    RecordingController& m_controller;
};

enum class ControlBarQuestion { discard, restart };

struct ControlBarAudioButton {
    QString systemImage;
    QString label;
    QString value;
    QString help;
    bool isEnabled = false;
    bool isWarning = false;
    friend bool operator==(const ControlBarAudioButton&, const ControlBarAudioButton&) = default;
};

class ControlBarModel final : public QObject {
    Q_OBJECT
public:
    ControlBarModel(std::shared_ptr<ControlBarRecording> recording, support::Scheduler& scheduler,
                    std::chrono::milliseconds confirmationTimeout = std::chrono::seconds(5), QObject* parent = nullptr);
    ~ControlBarModel() override;

    ControlBarRecording& recording() const { return *m_recording; }

    const std::function<void()>& onToggleDrawing() const { return m_onToggleDrawing; }
    void setOnToggleDrawing(std::function<void()> toggle);
    bool isDrawing() const { return m_isDrawing; }
    void setDrawing(bool drawing);
    std::optional<ControlBarQuestion> question() const { return m_question; }
    bool isWorking() const { return m_isWorking; }

    bool canControl() const;
    bool canAct(ControlBarQuestion question) const;
    void togglePause();
    void toggleDrawing();
    void toggleAudio(RecordingAudioSource source);
    QCoro::Task<void> stop();
    void ask(ControlBarQuestion question);
    QCoro::Task<void> confirm();
    void cancelQuestion();
    ControlBarAudioButton audioButton(RecordingAudioSource source) const;
    std::optional<double> meterLevel() const;
    QString timerAccessibilityValue() const;
    static QString timerText(double seconds);

Q_SIGNALS:
    void changed();

private:
    void setQuestion(std::optional<ControlBarQuestion> question);
    void setWorking(bool working);

    std::shared_ptr<ControlBarRecording> m_recording;
    support::Scheduler& m_scheduler;
    std::chrono::milliseconds m_confirmationTimeout;
    std::function<void()> m_onToggleDrawing;
    bool m_isDrawing = false;
    std::optional<ControlBarQuestion> m_question;
    bool m_isWorking = false;
    support::ScheduledCall m_timeout;
};

} // namespace vl::recording
