#include "recording/review/recording_review.h"

#include "foundation/atomic_file.h"
#include "foundation/file_error.h"
#include "foundation/platform_error.h"
#include "support/coding.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTimeZone>

#include <cerrno>
#include <sys/stat.h>

namespace vl::recording {

namespace {

const QString kReviewKey = QStringLiteral("review");

QString internetDateTime(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

bool isOutOfSpace(const QString& domain, qint64 code)
{
    return (domain == foundation::PlatformError::fileDomain && code == 640)
        || (domain == foundation::PlatformError::posixDomain && code == ENOSPC);
}

} // namespace

QString toString(RecordingReviewType type)
{
    switch (type) {
    case RecordingReviewType::bug: return QStringLiteral("bug");
    case RecordingReviewType::feature: return QStringLiteral("feature");
    case RecordingReviewType::feedback: return QStringLiteral("feedback");
    }
    return {};
}

std::optional<RecordingReviewType> reviewTypeFromString(QStringView text)
{
    for (const RecordingReviewType type : allRecordingReviewTypes) {
        if (toString(type) == text)
            return type;
    }
    return std::nullopt;
}

QJsonValue RecordingReview::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("note"), note);
    object.insert(QStringLiteral("type"), toString(type));
    if (repository)
        object.insert(QStringLiteral("repository"), *repository);
    object.insert(QStringLiteral("context"), context.toJson());
    object.insert(QStringLiteral("reviewedAt"), internetDateTime(reviewedAt));
    return object;
}

RecordingReview RecordingReview::fromJson(const QJsonValue& value)
{
    const support::Decoder decoder(value);
    decoder.object();
    RecordingReview review;
    review.note = decoder.decode<QString>(QStringLiteral("note"));
    const support::Decoder typeDecoder = decoder.member(QStringLiteral("type"));
    const auto type = reviewTypeFromString(typeDecoder.string());
    if (!type)
        typeDecoder.failCorrupted(QStringLiteral("Unknown review type"));
    review.type = *type;
    review.repository = decoder.decodeIfPresent<QString>(QStringLiteral("repository"));
    review.context = decoder.decode<RecordingCaptureContext>(QStringLiteral("context"));
    const support::Decoder dateDecoder = decoder.member(QStringLiteral("reviewedAt"));
    review.reviewedAt = QDateTime::fromString(dateDecoder.string(), Qt::ISODate);
    if (!review.reviewedAt.isValid())
        dateDecoder.failCorrupted(QStringLiteral("Expected an ISO 8601 date"));
    review.reviewedAt = review.reviewedAt.toUTC();
    return review;
}

void RecordingReview::write(const RecordingReview& review, const QString& metaFile,
                            foundation::FileManager& fileManager)
{
    QJsonObject root;
    struct stat info {};
    if (fileManager.status(metaFile, &info) == 0) {
        QByteArray bytes;
        if (const int error = fileManager.readFile(metaFile, &bytes); error != 0)
            throw foundation::FileError::posix(error);
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
        // Anything but an object would be replaced by a file holding only the review, and the
        // take could never be reopened: leave such a file alone.
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            throw RecordingMetadataNotAnObject();
        root = document.object();
    }
    root.insert(kReviewKey, review.toJson());
    // Qt writes object keys sorted and never escapes "/".
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    foundation::writeFileAtomically(bytes, metaFile, fileManager);
}

RecordingReviewFailure reviewFailureForWriteError(const std::exception& error, bool recordingIsPresent)
{
    if (!recordingIsPresent)
        return RecordingReviewFailure::recordingMissing;
    const foundation::PlatformError platform = foundation::PlatformError::of(error);
    if (isOutOfSpace(platform.domain, platform.code)
        || (platform.underlying && isOutOfSpace(platform.underlying->domain, platform.underlying->code)))
        return RecordingReviewFailure::diskFull;
    return RecordingReviewFailure::metadataFailed;
}

} // namespace vl::recording
