#include "platform/capture/recording_failure.h"

#include "support/enum_names.h"

namespace vl::platform {

QString toString(RecordingFailure failure)
{
    switch (failure) {
    case RecordingFailure::screenRecordingDenied: return QStringLiteral("screenRecordingDenied");
    case RecordingFailure::targetUnavailable: return QStringLiteral("targetUnavailable");
    case RecordingFailure::captureFailed: return QStringLiteral("captureFailed");
    case RecordingFailure::stoppedByMacOS: return QStringLiteral("stoppedByMacOS");
    case RecordingFailure::writerFailed: return QStringLiteral("writerFailed");
    case RecordingFailure::folderUnavailable: return QStringLiteral("folderUnavailable");
    case RecordingFailure::noFootage: return QStringLiteral("noFootage");
    }
    return {};
}

std::optional<RecordingFailure> recordingFailureFromString(QStringView text)
{
    return support::fromString<RecordingFailure>(text);
}

RecordingFailureError::RecordingFailureError(RecordingFailure failure)
    : m_failure(failure), m_what(("recording failure " + toString(failure)).toUtf8())
{
}

RecordingFailure captureFailure(std::exception_ptr error)
{
    if (!error)
        return RecordingFailure::captureFailed;
    try {
        std::rethrow_exception(error);
    } catch (const RecordingFailureError& failure) {
        return failure.failure();
    } catch (...) {
        return RecordingFailure::captureFailed;
    }
}

} // namespace vl::platform
