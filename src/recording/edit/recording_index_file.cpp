#include "recording/edit/recording_index_file.h"

#include "foundation/file_manager.h"
#include "foundation/take_folder_name.h"
#include "support/coding.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace vl::recording {

bool isSafeFileName(const QString& name)
{
    // No file can have a longer name (NAME_MAX), so a longer one only makes the index larger.
    constexpr qsizetype longestName = 255;
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QStringLiteral(".")
           && name != QStringLiteral("..") && name.size() <= longestName && name.toUtf8().size() <= longestName;
}

std::optional<QDateTime> parseInternetDate(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(?:([Zz])|([+-])(\d{2}):(\d{2}))$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    if (match.captured(7).isEmpty()) {
        const int hours = match.captured(9).toInt(), minutes = match.captured(10).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offset = (hours * 60 + minutes) * 60 * (match.captured(8) == QStringLiteral("-") ? -1 : 1);
    }
    return QDateTime(date, time, Qt::UTC).addSecs(-offset);
}

QString internetDateText(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

QByteArray prettyJson(const QJsonObject& object)
{
    // QJsonObject keeps its keys sorted and QJsonDocument never escapes "/".
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

namespace {

// The reading rules shared by the index and meta.json: null counts as absent.
bool absent(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

std::optional<qint64> integerValue(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.007199254740992e15)
        return std::nullopt;
    return qint64(d);
}

// Reads a "videos" array: every element an object with a string "file" and, when present, a
// string "mixdown". Unsafe names are removed afterwards.
template <typename VideoT>
std::optional<QList<VideoT>> readVideos(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<VideoT> videos;
    for (const auto& element : value.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject object = element.toObject();
        const QJsonValue file = object.value(QStringLiteral("file"));
        if (!file.isString())
            return std::nullopt;
        VideoT video{file.toString(), std::nullopt};
        const QJsonValue mixdown = object.value(QStringLiteral("mixdown"));
        if (!absent(mixdown)) {
            if (!mixdown.isString())
                return std::nullopt;
            video.mixdown = mixdown.toString();
        }
        videos.append(video);
    }
    return videos;
}

template <typename VideoT>
QList<VideoT> safeVideos(const QList<VideoT>& videos)
{
    QList<VideoT> result;
    for (auto video : videos) {
        if (!isSafeFileName(video.file))
            continue;
        if (video.mixdown && !isSafeFileName(*video.mixdown))
            video.mixdown.reset();
        result.append(video);
    }
    return result;
}

QString standardFolder(const QString& path)
{
    QString clean = QDir::cleanPath(path);
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return clean;
}

// A folder the index may name: absolute, and its last component a take folder's name. Anything
// else would let a tampered index aim deletions and poster work at any folder.
bool isTakeFolderPath(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    const QString clean = standardFolder(path);
    return foundation::isTakeFolderName(QStringView(clean).mid(clean.lastIndexOf(QLatin1Char('/')) + 1));
}

std::optional<IndexedRecording> readEntry(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    IndexedRecording entry;
    const QJsonValue id = o.value(QStringLiteral("id"));
    if (!id.isString())
        return std::nullopt;
    entry.id = QUuid::fromString(id.toString());
    if (entry.id.isNull())
        return std::nullopt;
    const QJsonValue folder = o.value(QStringLiteral("folder"));
    if (!folder.isString() || !isTakeFolderPath(folder.toString()))
        return std::nullopt;
    entry.folder = standardFolder(folder.toString());
    const QJsonValue startedAt = o.value(QStringLiteral("startedAt"));
    if (!startedAt.isString())
        return std::nullopt;
    const auto date = parseInternetDate(startedAt.toString());
    if (!date)
        return std::nullopt;
    entry.startedAt = *date;
    const QJsonValue duration = o.value(QStringLiteral("duration"));
    if (!absent(duration)) {
        if (!duration.isDouble())
            return std::nullopt;
        entry.duration = duration.toDouble();
    }
    const QJsonValue displayCount = o.value(QStringLiteral("displayCount"));
    if (!absent(displayCount)) {
        const auto count = integerValue(displayCount);
        if (!count)
            return std::nullopt;
        entry.displayCount = *count;
    }
    const QJsonValue target = o.value(QStringLiteral("target"));
    if (!absent(target)) {
        if (!target.isString())
            return std::nullopt;
        entry.target = target.toString();
    }
    const auto videos = readVideos<IndexedRecording::Video>(o.value(QStringLiteral("videos")));
    if (!videos)
        return std::nullopt;
    entry.videos = safeVideos(*videos);
    const QJsonValue poster = o.value(QStringLiteral("posterFrame"));
    entry.posterFrame = IndexedRecording::posterName(entry.id);
    if (!absent(poster)) {
        if (!poster.isString())
            return std::nullopt;
        if (isSafeFileName(poster.toString()))
            entry.posterFrame = poster.toString();
    }
    return entry;
}

} // namespace

std::optional<RecordingStructure> RecordingStructure::read(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    RecordingStructure s;
    const QJsonValue kind = o.value(QStringLiteral("kind"));
    if (!absent(kind)) {
        if (!kind.isString())
            return std::nullopt;
        s.kind = kind.toString();
    }
    const QJsonValue startedAt = o.value(QStringLiteral("startedAt"));
    if (!startedAt.isString())
        return std::nullopt;
    const auto date = parseInternetDate(startedAt.toString());
    if (!date)
        return std::nullopt;
    s.startedAt = *date;
    const QJsonValue target = o.value(QStringLiteral("target"));
    if (!absent(target)) {
        if (!target.isString())
            return std::nullopt;
        s.target = target.toString();
    }
    const QJsonValue duration = o.value(QStringLiteral("duration"));
    if (!absent(duration)) {
        if (!duration.isDouble())
            return std::nullopt;
        s.duration = duration.toDouble();
    }
    const QJsonValue displayCount = o.value(QStringLiteral("displayCount"));
    if (!absent(displayCount)) {
        s.displayCount = integerValue(displayCount);
        if (!s.displayCount)
            return std::nullopt;
    }
    const QJsonValue videos = o.value(QStringLiteral("videos"));
    if (!absent(videos)) {
        const auto read = readVideos<Video>(videos);
        if (!read)
            return std::nullopt;
        s.videos = safeVideos(*read);
    }
    return s;
}

QString IndexedRecording::posterName(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".jpg");
}

IndexedRecording IndexedRecording::make(const QUuid& id, const QString& folder, const RecordingStructure& structure)
{
    IndexedRecording entry;
    entry.id = id;
    entry.folder = standardFolder(folder);
    entry.startedAt = structure.startedAt;
    entry.duration = structure.duration.value_or(0);
    entry.displayCount = structure.displayCount ? *structure.displayCount
                         : structure.videos     ? structure.videos->size()
                                                : 0;
    // A take's meta.json is any file put in its folder; the index holds all takes and must stay
    // within what its reader takes, so one take brings at most this much into it.
    entry.target = structure.target && structure.target->size() <= longestTarget ? *structure.target
                                                                                  : QStringLiteral("display");
    if (structure.videos)
        for (const auto& v : safeVideos(*structure.videos)) {
            if (entry.videos.size() == largestVideoCount)
                break;
            entry.videos.append({v.file, v.mixdown});
        }
    entry.posterFrame = posterName(id);
    return entry;
}

QStringList IndexedRecording::videoFiles() const
{
    QStringList files;
    for (const auto& v : videos)
        files.append(folder + QLatin1Char('/') + v.file);
    return files;
}

QStringList IndexedRecording::playbackFiles() const
{
    QStringList files;
    for (const auto& v : videos)
        files.append(folder + QLatin1Char('/') + v.mixdown.value_or(v.file));
    return files;
}

QByteArray RecordingIndexFile::encode(int version, const QList<IndexedRecording>& entries)
{
    QJsonArray recordings;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        if (!std::isfinite(e.duration))
            throw support::EncodingError({QStringLiteral("recordings"), QString::number(i), QStringLiteral("duration")},
                                         QStringLiteral("duration is not a finite number"));
        QJsonArray videos;
        for (const auto& v : e.videos) {
            QJsonObject video{{QStringLiteral("file"), v.file}};
            if (v.mixdown)
                video.insert(QStringLiteral("mixdown"), *v.mixdown);
            videos.append(video);
        }
        recordings.append(QJsonObject{
            {QStringLiteral("displayCount"), double(e.displayCount)},
            {QStringLiteral("duration"), e.duration},
            {QStringLiteral("folder"), e.folder},
            {QStringLiteral("id"), e.id.toString(QUuid::WithoutBraces).toUpper()},
            {QStringLiteral("posterFrame"), e.posterFrame},
            {QStringLiteral("startedAt"), internetDateText(e.startedAt)},
            {QStringLiteral("target"), e.target},
            {QStringLiteral("videos"), videos},
        });
    }
    QByteArray bytes =
        prettyJson(QJsonObject{{QStringLiteral("recordings"), recordings}, {QStringLiteral("version"), version}});
    // A file the reader refuses would make every later start find the library unreadable.
    if (bytes.size() > foundation::FileManager::maximumDataFileSize)
        throw support::EncodingError({QStringLiteral("recordings")},
                                     QStringLiteral("the index is larger than its reader takes"));
    return bytes;
}

RecordingIndexFile::Outcome RecordingIndexFile::decode(const QByteArray& bytes)
{
    using Kind = Outcome::Kind;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject top = document.object();
    const auto version = integerValue(top.value(QStringLiteral("version")));
    if (!version || *version <= 0)
        return {};
    const QJsonValue recordings = top.value(QStringLiteral("recordings"));
    if (!recordings.isArray())
        return *version == 1 ? Outcome{} : Outcome{Kind::newer, {}, 0};
    Outcome outcome{*version == 1 ? Kind::ok : Kind::newer, {}, 0};
    const QJsonArray elements = recordings.toArray();
    for (const auto& element : elements)
        if (auto entry = readEntry(element))
            outcome.entries.append(*entry);
    if (outcome.kind == Kind::ok)
        outcome.dropped = int(elements.size() - outcome.entries.size());
    return outcome;
}

} // namespace vl::recording
