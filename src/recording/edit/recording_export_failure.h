#pragma once
// How an export of an edited recording ends when it does not succeed, the cancel flag shared with
// whoever may stop it, and the classification of any error into the few failures the user sees.
#include <QString>
#include <exception>
#include <mutex>
#include <optional>

namespace vl::recording {

enum class RecordingExportFailure { diskFull, recordingMissing, failed, cancelled };
QString toString(RecordingExportFailure failure);
std::optional<RecordingExportFailure> exportFailureFromString(QStringView text);

class RecordingExportError : public std::exception {
public:
    explicit RecordingExportError(RecordingExportFailure failure) : m_failure(failure) {}
    RecordingExportFailure failure() const { return m_failure; }
    const char* what() const noexcept override;

private:
    RecordingExportFailure m_failure;
};

// An export failure stays itself; a cancelled media step is `cancelled`; an error with a full
// disk or an exceeded quota (ENOSPC, EDQUOT) anywhere in its chain is `diskFull`; anything else
// is `failed`.
RecordingExportFailure classifyExportError(const std::exception& error);

// Shared between the running export and whoever may cancel it; used from any thread. A cancel that
// comes while the export swaps its files waits until the swap is over, so a finished swap is
// never undone.
class RecordingExportCancellation {
public:
    bool isCancelled() const;
    void cancel();
    // Held by the export for its whole swap phase.
    std::mutex& swapLock() { return m_swapLock; }

private:
    mutable std::mutex m_lock;
    std::mutex m_swapLock;
    bool m_value = false;
};

} // namespace vl::recording
