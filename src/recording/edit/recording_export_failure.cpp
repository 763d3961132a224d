#include "recording/edit/recording_export_failure.h"

#include "foundation/platform_error.h"
#include "platform/media/media_system.h"

#include <cerrno>

namespace vl::recording {

QString toString(RecordingExportFailure failure)
{
    switch (failure) {
    case RecordingExportFailure::diskFull: return QStringLiteral("diskFull");
    case RecordingExportFailure::recordingMissing: return QStringLiteral("recordingMissing");
    case RecordingExportFailure::failed: return QStringLiteral("failed");
    case RecordingExportFailure::cancelled: return QStringLiteral("cancelled");
    }
    return {};
}

std::optional<RecordingExportFailure> exportFailureFromString(QStringView text)
{
    using F = RecordingExportFailure;
    for (auto f : {F::diskFull, F::recordingMissing, F::failed, F::cancelled})
        if (toString(f) == text)
            return f;
    return std::nullopt;
}

const char* RecordingExportError::what() const noexcept
{
    switch (m_failure) {
    case RecordingExportFailure::diskFull: return "recording export: disk full";
    case RecordingExportFailure::recordingMissing: return "recording export: recording missing";
    case RecordingExportFailure::failed: return "recording export: failed";
    case RecordingExportFailure::cancelled: return "recording export: cancelled";
    }
    return "recording export";
}

namespace {
bool meansDiskFull(const QString& domain, qint64 code)
{
    using foundation::PlatformError;
    // The file framework's "out of space" write error, and the system's ENOSPC and EDQUOT.
    return (domain == PlatformError::fileDomain && code == 640)
           || (domain == PlatformError::posixDomain && (code == ENOSPC || code == EDQUOT));
}
} // namespace

RecordingExportFailure classifyExportError(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const RecordingExportError*>(&error))
        return own->failure();
    if (const auto* media = dynamic_cast<const platform::MediaError*>(&error)) {
        if (media->kind() == platform::MediaError::Kind::cancelled)
            return RecordingExportFailure::cancelled;
    }
    if (const auto* domain = dynamic_cast<const foundation::DomainError*>(&error)) {
        const auto platformError = domain->platformError();
        if (meansDiskFull(platformError.domain, platformError.code))
            return RecordingExportFailure::diskFull;
        if (platformError.underlying && meansDiskFull(platformError.underlying->domain, platformError.underlying->code))
            return RecordingExportFailure::diskFull;
    }
    return RecordingExportFailure::failed;
}

bool RecordingExportCancellation::isCancelled() const
{
    std::lock_guard guard(m_lock);
    return m_value;
}

void RecordingExportCancellation::cancel()
{
    std::lock_guard swap(m_swapLock);
    std::lock_guard guard(m_lock);
    m_value = true;
}

} // namespace vl::recording
