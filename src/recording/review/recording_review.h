#pragma once
// The review record of a take, and how it is merged into the take's "meta.json" under "review"
// without disturbing the rest of the file.
#include "foundation/file_manager.h"
#include "recording/edit/recording_review_outcome.h"
#include "recording/engine/context/recording_capture_context.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <array>
#include <exception>
#include <optional>

namespace vl::recording {

enum class RecordingReviewType { bug, feature, feedback };
inline constexpr std::array<RecordingReviewType, 3> allRecordingReviewTypes{
    RecordingReviewType::bug, RecordingReviewType::feature, RecordingReviewType::feedback};
QString toString(RecordingReviewType type);
std::optional<RecordingReviewType> reviewTypeFromString(QStringView text);

// The take's "meta.json" exists but is not a JSON object: rewriting it would lose the take.
class RecordingMetadataNotAnObject final : public std::exception {
public:
    const char* what() const noexcept override { return "meta.json is not a JSON object"; }
};

struct RecordingReview {
    // One line (the model flattens it).
    QString note;
    RecordingReviewType type = RecordingReviewType::bug;
    // "owner/name".
    std::optional<QString> repository;
    RecordingCaptureContext context;
    QDateTime reviewedAt;

    // "reviewedAt" as an internet date-time in UTC with whole seconds.
    QJsonValue toJson() const;
    // Throws support::DecodingError.
    static RecordingReview fromJson(const QJsonValue& value);

    // Sets the "review" entry of the file at `metaFile` (created when missing), every other entry
    // kept; sorted keys, pretty printed, "/" unescaped; written atomically. Throws the read or
    // write error, or RecordingMetadataNotAnObject (the file untouched) for a file that holds
    // something other than a JSON object.
    static void write(const RecordingReview& review, const QString& metaFile,
                      foundation::FileManager& fileManager = foundation::FileManager::standard());

    friend bool operator==(const RecordingReview&, const RecordingReview&) = default;
};

// recordingMissing when the take is gone; diskFull for no space left (POSIX 28 or the file
// framework's 640, on the error or its cause); metadataFailed otherwise.
RecordingReviewFailure reviewFailureForWriteError(const std::exception& error, bool recordingIsPresent);

} // namespace vl::recording
