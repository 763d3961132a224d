#pragma once

// The vocabulary of a take: its audio and options, how the recorder stands, and what a finished
// take hands on. The failure and audio-source vocabulary is the capture layer's own.
#include "platform/capture/recording_audio.h"
#include "platform/capture/recording_failure.h"

#include <QList>
#include <QString>

#include <optional>

namespace vl::recording {

using platform::RecordingAudio;
using platform::RecordingAudioSource;
using platform::RecordingFailure;
using platform::RecordingFailureError;

// Which of the program's own windows may appear in the video.
struct RecordingOwnWindows {
    // The program's ordinary windows (never its recording-interface windows).
    bool showsVellumet = false;
    // The recording controls' windows.
    bool showsControls = false;
    friend bool operator==(const RecordingOwnWindows&, const RecordingOwnWindows&) = default;
};

struct RecordingOptions {
    int framesPerSecond = 30;
    bool showsCursor = true;
    bool showsMouseClicks = false;
    bool savesInputTrack = false;
    RecordingOwnWindows ownWindows;
    friend bool operator==(const RecordingOptions&, const RecordingOptions&) = default;
};

enum class RecordingAudioSourceState { notRecorded, on, off, failed };

struct RecorderState {
    enum class Kind { idle, starting, recording, paused, stopping, failed };
    Kind kind = Kind::idle;
    // failed only.
    RecordingFailure failure = RecordingFailure::captureFailed;

    static RecorderState idle() { return {Kind::idle}; }
    static RecorderState starting() { return {Kind::starting}; }
    static RecorderState recording() { return {Kind::recording}; }
    static RecorderState paused() { return {Kind::paused}; }
    static RecorderState stopping() { return {Kind::stopping}; }
    static RecorderState failed(RecordingFailure failure) { return {Kind::failed, failure}; }

    friend bool operator==(const RecorderState& a, const RecorderState& b)
    {
        return a.kind == b.kind && (a.kind != Kind::failed || a.failure == b.failure);
    }
};

enum class RecorderError { alreadyRecording, notRecording };

class RecorderErrorException : public std::exception {
public:
    explicit RecorderErrorException(RecorderError error) : m_error(error) {}
    RecorderError error() const { return m_error; }
    const char* what() const noexcept override
    {
        return m_error == RecorderError::alreadyRecording ? "already recording" : "not recording";
    }

private:
    RecorderError m_error;
};

// One display's movie of a finished take.
struct RecordingVideo {
    QString file;
    std::optional<QString> mixdown;
    int pixelWidth = 0;
    int pixelHeight = 0;
    QList<RecordingAudioSource> audioTracks;
    double duration = 0;
    std::optional<QString> input;
    friend bool operator==(const RecordingVideo&, const RecordingVideo&) = default;
};

// A display whose stream ended before the take did.
struct RecordingDisplayEnd {
    // 0-based stream position; its movie carries the number index + 1.
    int index = 0;
    RecordingFailure reason = RecordingFailure::captureFailed;
    // The display's movie when it kept footage.
    std::optional<QString> file;
    friend bool operator==(const RecordingDisplayEnd&, const RecordingDisplayEnd&) = default;
};

// A finished take as the recorder hands it on.
struct RecordingCapture {
    QString folder;
    QList<RecordingVideo> videos;
    // The longest video.
    double duration = 0;
    std::optional<RecordingFailure> endedEarly;
    QList<RecordingDisplayEnd> displaysEndedEarly;
    friend bool operator==(const RecordingCapture&, const RecordingCapture&) = default;
};

} // namespace vl::recording
