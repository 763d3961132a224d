#pragma once
// How a review of a take ended, as the recordings library hears it, and why a review action failed.
#include "recording/engine/model/recording_take.h"

#include <QString>

#include <array>
#include <optional>

namespace vl::recording {

enum class RecordingReviewFailure {
    invalidRepository,
    recordingMissing,
    diskFull,
    metadataFailed,
    copyFailed,
    deleteFailed,
    trashFailed,
};

inline constexpr std::array<RecordingReviewFailure, 7> allRecordingReviewFailures{
    RecordingReviewFailure::invalidRepository, RecordingReviewFailure::recordingMissing,
    RecordingReviewFailure::diskFull,          RecordingReviewFailure::metadataFailed,
    RecordingReviewFailure::copyFailed,        RecordingReviewFailure::deleteFailed,
    RecordingReviewFailure::trashFailed,
};

// The case name: what the failure log lines carry.
inline QString toString(RecordingReviewFailure failure)
{
    switch (failure) {
    case RecordingReviewFailure::invalidRepository: return QStringLiteral("invalidRepository");
    case RecordingReviewFailure::recordingMissing: return QStringLiteral("recordingMissing");
    case RecordingReviewFailure::diskFull: return QStringLiteral("diskFull");
    case RecordingReviewFailure::metadataFailed: return QStringLiteral("metadataFailed");
    case RecordingReviewFailure::copyFailed: return QStringLiteral("copyFailed");
    case RecordingReviewFailure::deleteFailed: return QStringLiteral("deleteFailed");
    case RecordingReviewFailure::trashFailed: return QStringLiteral("trashFailed");
    }
    return {};
}

struct RecordingReviewOutcome {
    enum class Kind { saved, copied, discarded, saveFailed, closed, movedToTrash };
    Kind kind = Kind::closed;
    // The reviewed take.
    RecordingCapture capture;
    // saveFailed only.
    std::optional<RecordingReviewFailure> failure;

    // The take of an outcome that keeps it as a reviewable recording (saved, closed).
    std::optional<RecordingCapture> keptInput() const
    {
        return kind == Kind::saved || kind == Kind::closed ? std::optional(capture) : std::nullopt;
    }
    friend bool operator==(const RecordingReviewOutcome&, const RecordingReviewOutcome&) = default;
};

} // namespace vl::recording
