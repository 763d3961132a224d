#include "recording/engine/model/recording_metadata.h"

#include "foundation/atomic_file.h"
#include "support/coding.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

namespace vl::recording {

namespace {

std::optional<QString> lastComponent(const std::optional<QString>& path)
{
    if (!path)
        return std::nullopt;
    return QFileInfo(*path).fileName();
}

// ISO 8601 in UTC, whole seconds, "Z".
QString isoDate(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QDateTime parseIsoDate(const support::Decoder& decoder)
{
    const QString text = decoder.string();
    QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        decoder.failCorrupted(QStringLiteral("not an ISO 8601 date: ") + text);
    return date.toUTC();
}

} // namespace

RecordingMetadata::Video RecordingMetadata::Video::fromVideo(const RecordingVideo& video)
{
    Video result;
    result.file = QFileInfo(video.file).fileName();
    result.mixdown = lastComponent(video.mixdown);
    result.width = video.pixelWidth;
    result.height = video.pixelHeight;
    result.tracks.append(QStringLiteral("video"));
    for (RecordingAudioSource source : video.audioTracks)
        result.tracks.append(toString(source));
    result.duration = video.duration;
    result.input = lastComponent(video.input);
    return result;
}

QJsonValue RecordingMetadata::Video::toJson() const
{
    return support::ObjectEncoder()
        .set(QStringLiteral("file"), file)
        .setIfPresent(QStringLiteral("mixdown"), mixdown)
        .set(QStringLiteral("width"), width)
        .set(QStringLiteral("height"), height)
        .set(QStringLiteral("tracks"), tracks)
        .set(QStringLiteral("duration"), duration)
        .setIfPresent(QStringLiteral("input"), input);
}

RecordingMetadata::Video RecordingMetadata::Video::decode(const support::Decoder& decoder)
{
    Video video;
    video.file = decoder.decode<QString>(QStringLiteral("file"));
    video.mixdown = decoder.decodeIfPresent<QString>(QStringLiteral("mixdown"));
    video.width = decoder.decode<int>(QStringLiteral("width"));
    video.height = decoder.decode<int>(QStringLiteral("height"));
    video.tracks = decoder.decode<QStringList>(QStringLiteral("tracks"));
    video.duration = decoder.decode<double>(QStringLiteral("duration"));
    video.input = decoder.decodeIfPresent<QString>(QStringLiteral("input"));
    return video;
}

QJsonValue RecordingMetadata::DisplayEnd::toJson() const
{
    return support::ObjectEncoder()
        .set(QStringLiteral("display"), display)
        .set(QStringLiteral("reason"), reason)
        .setIfPresent(QStringLiteral("file"), file);
}

RecordingMetadata::DisplayEnd RecordingMetadata::DisplayEnd::decode(const support::Decoder& decoder)
{
    DisplayEnd end;
    end.display = decoder.decode<int>(QStringLiteral("display"));
    end.reason = decoder.decode<QString>(QStringLiteral("reason"));
    end.file = decoder.decodeIfPresent<QString>(QStringLiteral("file"));
    return end;
}

RecordingMetadata RecordingMetadata::fromCapture(const RecordingCapture& capture, const RecordingTarget& target,
                                                 const QDateTime& startedAt)
{
    RecordingMetadata metadata;
    metadata.version = 1;
    metadata.startedAt = startedAt;
    metadata.target = caseWord(target);
    metadata.duration = capture.duration;
    int withoutMovie = 0;
    for (const RecordingDisplayEnd& end : capture.displaysEndedEarly) {
        if (!end.file || end.file->isEmpty())
            ++withoutMovie;
    }
    metadata.displayCount = int(capture.videos.size()) + withoutMovie;
    for (const RecordingVideo& video : capture.videos)
        metadata.videos.append(Video::fromVideo(video));
    if (capture.endedEarly)
        metadata.endedEarly = toString(*capture.endedEarly);
    if (!capture.displaysEndedEarly.isEmpty()) {
        QList<DisplayEnd> ends;
        for (const RecordingDisplayEnd& end : capture.displaysEndedEarly)
            ends.append({end.index + 1, toString(end.reason), lastComponent(end.file)});
        metadata.displaysEndedEarly = ends;
    }
    return metadata;
}

QJsonValue RecordingMetadata::toJson() const
{
    QJsonArray videoArray;
    for (const Video& video : videos)
        videoArray.append(video.toJson());
    support::ObjectEncoder encoder;
    encoder.set(QStringLiteral("version"), version)
        .setValue(QStringLiteral("startedAt"), isoDate(startedAt))
        .set(QStringLiteral("target"), target)
        .set(QStringLiteral("duration"), duration)
        .set(QStringLiteral("displayCount"), displayCount)
        .setValue(QStringLiteral("videos"), videoArray)
        .setIfPresent(QStringLiteral("endedEarly"), endedEarly);
    if (displaysEndedEarly) {
        QJsonArray ends;
        for (const DisplayEnd& end : *displaysEndedEarly)
            ends.append(end.toJson());
        encoder.setValue(QStringLiteral("displaysEndedEarly"), ends);
    }
    if (review)
        encoder.setValue(QStringLiteral("review"), *review);
    return encoder;
}

RecordingMetadata RecordingMetadata::decode(const support::Decoder& decoder)
{
    RecordingMetadata metadata;
    metadata.version = decoder.decode<int>(QStringLiteral("version"));
    metadata.startedAt = parseIsoDate(decoder.member(QStringLiteral("startedAt")));
    metadata.target = decoder.decode<QString>(QStringLiteral("target"));
    metadata.duration = decoder.decode<double>(QStringLiteral("duration"));
    metadata.displayCount = decoder.decode<int>(QStringLiteral("displayCount"));
    for (const support::Decoder& video : decoder.member(QStringLiteral("videos")).elements())
        metadata.videos.append(Video::decode(video));
    metadata.endedEarly = decoder.decodeIfPresent<QString>(QStringLiteral("endedEarly"));
    if (auto ends = decoder.optionalMember(QStringLiteral("displaysEndedEarly"))) {
        QList<DisplayEnd> list;
        for (const support::Decoder& end : ends->elements())
            list.append(DisplayEnd::decode(end));
        metadata.displaysEndedEarly = list;
    }
    if (auto review = decoder.optionalMember(QStringLiteral("review")))
        metadata.review = review->object();
    return metadata;
}

RecordingMetadata RecordingMetadata::read(const QString& file)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        throw support::DecodingError(support::DecodingError::Category::dataCorrupted, {}, QStringLiteral("unreadable"));
    return decode(support::Decoder(support::parseJson(input.readAll())));
}

void RecordingMetadata::write(const QString& file) const
{
    foundation::writeFileAtomically(support::toJsonBytes(toJson(), support::JsonFormat::pretty), file);
}

} // namespace vl::recording
