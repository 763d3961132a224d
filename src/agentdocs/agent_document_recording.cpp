#include "agentdocs/agent_document_recording.h"

#include "agentdocs/agent_document_folder.h"
#include "agentdocs/agent_document_vocabulary.h"
#include "foundation/file_error.h"
#include "recording/engine/input/recording_input_track.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <sys/stat.h>

namespace vl::agentdocs {

namespace {

[[noreturn]] void missing()
{
    throw AgentDocumentFailureError(AgentDocumentFailure::recordingMissing);
}

bool isSafeName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
           && name != QLatin1String("..");
}

bool existsAt(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0;
}

bool isWhole(const QJsonValue& value)
{
    return value.isDouble() && value.toDouble() == double(qint64(value.toDouble())) && std::abs(value.toDouble()) < 1e15;
}

AgentDocumentRecording::Display readDisplay(const QString& folder, int number, const QJsonValue& value)
{
    if (!value.isObject())
        missing();
    const QJsonObject entry = value.toObject();
    const QJsonValue file = entry.value(QLatin1String("file"));
    const QJsonValue width = entry.value(QLatin1String("width"));
    const QJsonValue height = entry.value(QLatin1String("height"));
    const QJsonValue duration = entry.value(QLatin1String("duration"));
    if (!file.isString() || !isWhole(width) || !isWhole(height) || !duration.isDouble())
        missing();
    const QString fileName = file.toString();
    const QString path = folder + QLatin1Char('/') + fileName;
    if (!isSafeName(fileName) || !existsAt(path))
        missing();

    AgentDocumentRecording::Display display;
    display.number = number;
    display.video.file = path;
    display.video.pixelWidth = int(width.toDouble());
    display.video.pixelHeight = int(height.toDouble());
    display.video.duration = duration.toDouble();

    const QJsonValue mixdown = entry.value(QLatin1String("mixdown"));
    if (mixdown.isString() && isSafeName(mixdown.toString()) && existsAt(folder + QLatin1Char('/') + mixdown.toString()))
        display.video.mixdown = folder + QLatin1Char('/') + mixdown.toString();
    else if (!mixdown.isUndefined() && !mixdown.isString() && !mixdown.isNull())
        missing();

    const QJsonValue tracks = entry.value(QLatin1String("tracks"));
    if (!tracks.isUndefined()) {
        if (!tracks.isArray())
            missing();
        display.tracksAreLabelled = true;
        for (const QJsonValue& label : tracks.toArray()) {
            if (!label.isString())
                missing();
            if (label.toString() == QLatin1String("microphone"))
                display.video.audioTracks.append(platform::RecordingAudioSource::microphone);
            else if (label.toString() == QLatin1String("systemAudio"))
                display.video.audioTracks.append(platform::RecordingAudioSource::systemAudio);
        }
    }

    const QJsonValue input = entry.value(QLatin1String("input"));
    if (input.isString()) {
        const QString expected = recording::RecordingInputTrack::fileName(fileName);
        if (input.toString() == expected && existsAt(folder + QLatin1Char('/') + expected))
            display.input = folder + QLatin1Char('/') + expected;
    } else if (!input.isUndefined() && !input.isNull()) {
        missing();
    }

    const QJsonValue left = entry.value(QLatin1String("leftAsRecorded"));
    if (left.isBool())
        display.leftAsRecorded = left.toBool();
    else if (!left.isUndefined() && !left.isNull())
        missing();
    return display;
}

std::optional<QString> optionalText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

} // namespace

std::optional<QDateTime> strictInternetDate(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

AgentDocumentRecording AgentDocumentRecording::read(const QString& takeFolder)
{
    QFile file(takeFolder + QStringLiteral("/meta.json"));
    if (!file.open(QIODevice::ReadOnly))
        missing();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        missing();
    const QJsonObject meta = document.object();
    const QJsonValue started = meta.value(QLatin1String("startedAt"));
    const QJsonValue videos = meta.value(QLatin1String("videos"));
    if (!started.isString() || !videos.isArray() || videos.toArray().isEmpty())
        missing();
    const std::optional<QDateTime> startedAt = strictInternetDate(started.toString());
    if (!startedAt)
        missing();

    AgentDocumentRecording recording;
    recording.folder = takeFolder;
    recording.startedAt = *startedAt;
    int number = 1;
    for (const QJsonValue& entry : videos.toArray())
        recording.displays.append(readDisplay(takeFolder, number++, entry));

    const QJsonValue review = meta.value(QLatin1String("review"));
    if (review.isObject()) {
        const QJsonValue context = review.toObject().value(QLatin1String("context"));
        if (context.isObject()) {
            recording.appName = optionalText(context.toObject(), "appName");
            recording.domain = optionalText(context.toObject(), "domain");
        }
    }
    const QString target = meta.value(QLatin1String("target")).toString();
    recording.wholeDisplays = target == QLatin1String("display") || target == QLatin1String("everyDisplay");
    return recording;
}

QList<AgentDocumentRecording::Display> AgentDocumentRecording::readableDisplays() const
{
    QList<Display> readable;
    for (const Display& display : displays) {
        if (!display.leftAsRecorded)
            readable.append(display);
    }
    return readable;
}

std::optional<AgentDocumentRecording::Display> AgentDocumentRecording::mainDisplay() const
{
    std::optional<Display> best;
    for (const Display& display : readableDisplays()) {
        if (!best || display.video.duration > best->video.duration
            || (display.video.duration == best->video.duration && display.number < best->number))
            best = display;
    }
    return best;
}

double AgentDocumentRecording::duration() const
{
    double longest = 0;
    for (const Display& display : readableDisplays())
        longest = std::max(longest, display.video.duration);
    return longest;
}

AgentDocumentSource::Video AgentDocumentSource::Video::of(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        throw foundation::FileError::posix(errno);
    Video video;
    video.file = QFileInfo(path).fileName();
    video.size = qint64(status.st_size);
    video.modified = double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9;
    return video;
}

QList<AgentDocumentSource::Video> AgentDocumentSource::currentVideos(const AgentDocumentRecording& recording)
{
    QList<Video> videos;
    for (const AgentDocumentRecording::Display& display : recording.displays)
        videos.append(Video::of(display.video.file));
    return videos;
}

QByteArray AgentDocumentSource::jsonData() const
{
    QJsonArray list;
    for (const Video& video : videos) {
        list.append(QJsonObject{{QStringLiteral("file"), video.file},
                                {QStringLiteral("modified"), video.modified},
                                {QStringLiteral("size"), video.size}});
    }
    const QJsonObject object{
        {QStringLiteral("preparedAt"), preparedAt.toUTC().toString(Qt::ISODate)},
        {QStringLiteral("version"), version},
        {QStringLiteral("videos"), list},
    };
    // QJsonObject keeps its keys sorted.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<AgentDocumentSource> AgentDocumentSource::decoded(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue prepared = object.value(QLatin1String("preparedAt"));
    const QJsonValue version = object.value(QLatin1String("version"));
    const QJsonValue videos = object.value(QLatin1String("videos"));
    if (!prepared.isString() || !isWhole(version) || !videos.isArray())
        return std::nullopt;
    const std::optional<QDateTime> preparedAt = strictInternetDate(prepared.toString());
    if (!preparedAt)
        return std::nullopt;
    AgentDocumentSource source;
    source.version = int(version.toDouble());
    source.preparedAt = *preparedAt;
    for (const QJsonValue& value : videos.toArray()) {
        const QJsonObject entry = value.toObject();
        const QJsonValue file = entry.value(QLatin1String("file"));
        const QJsonValue modified = entry.value(QLatin1String("modified"));
        const QJsonValue size = entry.value(QLatin1String("size"));
        if (!value.isObject() || !file.isString() || !modified.isDouble() || !isWhole(size))
            return std::nullopt;
        source.videos.append(Video{file.toString(), qint64(size.toDouble()), modified.toDouble()});
    }
    return source;
}

AgentDocumentState AgentDocumentState::read(const QString& takeFolder)
{
    const QString agent = takeFolder + QStringLiteral("/agent");
    const QString document = agent + QStringLiteral("/recording.md");
    QFile sourceFile(agent + QStringLiteral("/source.json"));
    if (!sourceFile.open(QIODevice::ReadOnly))
        return {Kind::notPrepared, {}};
    const std::optional<AgentDocumentSource> source = AgentDocumentSource::decoded(sourceFile.readAll());
    if (!source || !existsAt(document))
        return {Kind::notPrepared, {}};
    try {
        if (AgentDocumentSource::currentVideos(AgentDocumentRecording::read(takeFolder)) == source->videos)
            return {Kind::ready, document};
    } catch (const std::exception&) {
    }
    return {Kind::stale, {}};
}

} // namespace vl::agentdocs
