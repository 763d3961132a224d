#pragma once

// What the recording controller works through: the recorder of the take, the windows the picker
// offers, and the picker-phase windows and notices. Tests stand in for each.
#include "platform/capture/recording_content.h"
#include "recording/control/recording_picker_model.h"
#include "recording/engine/model/recording_take.h"
#include "recording/engine/model/recording_target.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vl::recording {

// The recorder as the controller drives it (the engine's Recorder behind an adapter in production).
class RecordingControlRecorder {
public:
    virtual ~RecordingControlRecorder() = default;

    virtual RecorderState state() const = 0;
    virtual std::optional<RecordingFailure> endingEarly() const = 0;
    virtual double elapsed() const = 0;
    virtual RecordingAudioSourceState microphone() const = 0;
    virtual RecordingAudioSourceState systemAudio() const = 0;
    virtual float microphoneLevel() const = 0;

    // Throws RecorderErrorException, RecordingFailureError or RecorderCancelled.
    virtual QCoro::Task<void> start(RecordingTarget target, RecordingAudio audio, QString capturesFolder,
                                    RecordingOptions options) = 0;
    virtual QCoro::Task<RecordingCapture> stop() = 0;
    virtual QCoro::Task<void> restart() = 0;
    virtual QCoro::Task<void> discard() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void switchAudioSource(RecordingAudioSource source, bool on) = 0;
    // The program's windows that stay in the video although they are its own (the ink panels);
    // a recorder that leaves every own window out keeps none.
    virtual void insertOverlayWindow(quint32) {}
    virtual void removeOverlayWindow(quint32) {}
    // The program is quitting: a stop ends without waiting for mixdowns (made at the next start).
    virtual void cancelMixdowns() {}

    // Set by the controller: the take ends by itself (endingEarly changed), and once it is over.
    std::function<void()> onEndingEarlyChanged;
    std::function<void(std::optional<RecordingCapture>, RecordingFailure)> onEndedEarly;
};

// The windows the picker can offer.
class RecordingPickerSystem {
public:
    virtual ~RecordingPickerSystem() = default;
    virtual QCoro::Task<platform::RecordingContent> content() = 0;
    // On-screen windows that are fully transparent.
    virtual QSet<quint32> transparentWindows() = 0;
};

class InertRecordingPickerSystem final : public RecordingPickerSystem {
public:
    QCoro::Task<platform::RecordingContent> content() override { co_return platform::RecordingContent{}; }
    QSet<quint32> transparentWindows() override { return {}; }
};

// The picker, countdown, area highlight, Escape watch and notices of the picker phase.
class RecordingOverlayPresenting {
public:
    virtual ~RecordingOverlayPresenting() = default;
    virtual void showPicker(RecordingPickerModel* picker, std::function<void()> confirm, std::function<void()> cancel) = 0;
    virtual void hidePicker() = 0;
    virtual void showCountdown(int seconds, const QList<QRectF>& frames, std::function<void()> cancel) = 0;
    virtual void hideCountdown() = 0;
    virtual void showAreaHighlight(const RecordingPickedArea& area) = 0;
    virtual void hideAreaHighlight() = 0;
    virtual void watchEscape(std::function<void()> handler) = 0;
    virtual void stopWatchingEscape() = 0;
    virtual void showGettingReady() = 0;
    virtual void hideGettingReady() = 0;
    virtual void showWarning(const QString& message) = 0;
};

class InertRecordingOverlays final : public RecordingOverlayPresenting {
public:
    void showPicker(RecordingPickerModel*, std::function<void()>, std::function<void()>) override {}
    void hidePicker() override {}
    void showCountdown(int, const QList<QRectF>&, std::function<void()>) override {}
    void hideCountdown() override {}
    void showAreaHighlight(const RecordingPickedArea&) override {}
    void hideAreaHighlight() override {}
    void watchEscape(std::function<void()>) override {}
    void stopWatchingEscape() override {}
    void showGettingReady() override {}
    void hideGettingReady() override {}
    void showWarning(const QString&) override {}
};

} // namespace vl::recording
