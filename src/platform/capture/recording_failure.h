#pragma once

// Why capturing or writing a take failed. The raw values are also the category words of the
// "screencast" log lines and the values stored in a take's meta.json, so they never change.
#include <QString>

#include <array>
#include <exception>
#include <optional>

namespace vl::platform {

enum class RecordingFailure {
    // The desktop refuses screen capture (Wayland, or the user declined).
    screenRecordingDenied,
    // The chosen window, area or display is not there (or lies on no display).
    targetUnavailable,
    // A capture stream could not be made, started or kept.
    captureFailed,
    // The system ended a capture stream (the display went away, the sound server vanished).
    // The raw value keeps its stored form; users read "The desktop stopped the recording."
    stoppedByMacOS,
    writerFailed,
    folderUnavailable,
    noFootage,
};

constexpr std::array<RecordingFailure, 7> allCasesOf(RecordingFailure)
{
    using F = RecordingFailure;
    return {F::screenRecordingDenied, F::targetUnavailable, F::captureFailed, F::stoppedByMacOS,
            F::writerFailed,          F::folderUnavailable, F::noFootage};
}

QString toString(RecordingFailure failure);
std::optional<RecordingFailure> recordingFailureFromString(QStringView text);

// A RecordingFailure thrown as an exception.
class RecordingFailureError : public std::exception {
public:
    explicit RecordingFailureError(RecordingFailure failure);
    RecordingFailure failure() const { return m_failure; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    RecordingFailure m_failure;
    QByteArray m_what;
};

// Any error as a RecordingFailure: a RecordingFailureError keeps its failure, everything else
// becomes captureFailed. Backends map their own errors before throwing.
RecordingFailure captureFailure(std::exception_ptr error);

} // namespace vl::platform
