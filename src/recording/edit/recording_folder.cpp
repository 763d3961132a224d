#include "recording/edit/recording_folder.h"

#include "foundation/atomic_file.h"
#include "foundation/file_manager.h"
#include "foundation/product_paths.h"
#include "foundation/take_folder_name.h"
#include "platform/media/edit_transcoding.h"
#include "recording/engine/model/take_folder.h"
#include "support/log.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace vl::recording {

namespace {

bool isFolderFollowingLinks(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<QDateTime> modificationTime(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000, Qt::UTC);
}

bool exists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// A take whose meta.json is there but cannot be read or decoded is left out of the library: one
// line says which and why, so that a take missing from the list can be traced.
void logTakeLeftOut(const QString& name, int readError, const QString& metaPath)
{
    static const support::Log log(QStringLiteral("screencast"));
    if (readError == 0)
        log.error(QStringLiteral("recordings take left out folder=%1 reason=undecodable").arg(name));
    else if (exists(metaPath))
        log.error(QStringLiteral("recordings take left out folder=%1 reason=unreadable code=%2").arg(name).arg(readError));
}

bool decodes(const QString& movie, const RecordingScanOptions& options)
{
    if (!options.probe)
        return false;
    const auto facts = options.probe(movie);
    return facts && facts->duration > 0;
}

bool isCancelled(const RecordingScanOptions& options)
{
    return options.isCancelled && options.isCancelled();
}

// The display number of "video-<n>.mov"; none for any other name.
std::optional<int> movieDisplayNumber(const QString& file)
{
    static const QRegularExpression pattern(QStringLiteral("^video-([1-9][0-9]{0,3})\\.mov$"));
    const QRegularExpressionMatch match = pattern.match(file);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

} // namespace

RecordingMovieProbe movieProbe(std::shared_ptr<platform::EditTranscoding> transcoder)
{
    return [transcoder](const QString& file) -> std::optional<RecordingMovieFacts> {
        try {
            const auto d = transcoder->describe(file);
            // A take whose finish was cut short never had its last picture repeated to the stop:
            // its sound runs on past the picture, and the movie lasts as long as its longest track.
            double length = d.duration;
            for (const auto& range : d.audioRanges)
                if (std::isfinite(range.second))
                    length = std::max(length, range.second);
            return RecordingMovieFacts{length, d.size, int(d.audioChannels.size())};
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
}

bool RecordingFolder::isTakeName(QStringView name)
{
    return foundation::isTakeFolderName(name);
}

std::optional<QDateTime> RecordingFolder::startOfTake(const QString& takeFolder)
{
    // The recorder names a take's folder after its start in Unix seconds.
    const QString name = QFileInfo(takeFolder).fileName();
    if (!isTakeName(name))
        return std::nullopt;
    const qint64 seconds = name.section(QLatin1Char('-'), 0, 0).toLongLong();
    if (seconds <= 0)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

std::optional<RecordingStructure> RecordingFolder::rebuildMetadata(const QString& takeFolder, const RecordingScanOptions& options)
{
    // A take being written (by this program or another running copy) is left to its recorder.
    if (!options.probe || TakeFolderClaim::isClaimed(takeFolder))
        return std::nullopt;
    QDateTime newest;
    QJsonArray videos;
    double longest = 0;
    RecordingStructure structure;
    structure.videos = QList<RecordingStructure::Video>{};
    // The recorder numbers its movies from 1 without gaps; the first missing number ends the list.
    for (int display = 1;; ++display) {
        const QString file = movieFileName(display);
        const QString path = takeFolder + QLatin1Char('/') + file;
        if (!QFileInfo(path).isFile())
            break;
        const auto changed = modificationTime(path);
        if (changed && (!newest.isValid() || *changed > newest))
            newest = *changed;
        const auto facts = options.probe(path);
        if (!facts)
            continue;
        QJsonObject video{{QStringLiteral("file"), file},
                          {QStringLiteral("width"), facts->size.width()},
                          {QStringLiteral("height"), facts->size.height()},
                          {QStringLiteral("duration"), facts->duration}};
        QJsonArray tracks{QStringLiteral("video")};
        // Which source each audio track carried is not in the movie; the recorder puts the
        // microphone first.
        for (int i = 0; i < facts->audioTracks; ++i)
            tracks.append(i == 0 && facts->audioTracks > 1 ? QStringLiteral("microphone") : QStringLiteral("systemAudio"));
        video.insert(QStringLiteral("tracks"), tracks);
        // The clicks and keys written as the take went.
        if (const QString input = inputFileName(file); QFileInfo(takeFolder + QLatin1Char('/') + input).isFile())
            video.insert(QStringLiteral("input"), input);
        RecordingStructure::Video entry{file, std::nullopt};
        const QString mixdown = mixdownFileName(display);
        const QString mixdownPath = takeFolder + QLatin1Char('/') + mixdown;
        if (QFileInfo(mixdownPath).isFile()) {
            // Cut short (the program ended while making it), it would be played, copied and
            // shared in the movie's place: only one that decodes is kept.
            if (decodes(mixdownPath, options)) {
                video.insert(QStringLiteral("mixdown"), mixdown);
                entry.mixdown = mixdown;
            } else {
                removeWithoutFollowingLinks(mixdownPath);
            }
        }
        videos.append(video);
        structure.videos->append(entry);
        longest = std::max(longest, facts->duration);
    }
    if (videos.isEmpty())
        return std::nullopt;
    const QDateTime now = options.now.isValid() ? options.now : QDateTime::currentDateTimeUtc();
    structure.startedAt = startOfTake(takeFolder).value_or((newest.isValid() ? newest : now).toUTC());
    structure.startedAt.setMSecsSinceEpoch(structure.startedAt.toSecsSinceEpoch() * 1000);
    structure.target = QStringLiteral("display");
    structure.duration = longest;
    structure.displayCount = videos.size();
    const QJsonObject meta{{QStringLiteral("version"), 1},
                           {QStringLiteral("startedAt"), internetDateText(structure.startedAt)},
                           {QStringLiteral("target"), *structure.target},
                           {QStringLiteral("duration"), longest},
                           {QStringLiteral("displayCount"), int(videos.size())},
                           {QStringLiteral("videos"), videos},
                           {QStringLiteral("interrupted"), true}};
    try {
        foundation::writeFileAtomically(prettyJson(meta), takeFolder + QStringLiteral("/meta.json"));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return structure;
}

std::optional<RecordingStructure> RecordingFolder::repair(const QString& takeFolder, const RecordingScanOptions& options)
{
    if (!options.probe || isCancelled(options) || TakeFolderClaim::isClaimed(takeFolder))
        return std::nullopt;
    const QString metaPath = takeFolder + QStringLiteral("/meta.json");
    bool changed = false;
    if (!exists(metaPath)) {
        if (!rebuildMetadata(takeFolder, options))
            return std::nullopt;
        changed = true;
    }
    QByteArray bytes;
    if (foundation::FileManager::standard().readFile(metaPath, &bytes) != 0)
        return std::nullopt;
    QJsonObject meta = QJsonDocument::fromJson(bytes).object();
    if (meta.isEmpty() || !RecordingStructure::read(bytes))
        return std::nullopt;
    QJsonArray videos = meta.value(QStringLiteral("videos")).toArray();
    for (int i = 0; i < videos.size(); ++i) {
        QJsonObject video = videos.at(i).toObject();
        const std::optional<int> display = movieDisplayNumber(video.value(QStringLiteral("file")).toString());
        if (!display)
            continue;
        const QString mixdown = mixdownFileName(*display);
        const QString mixdownPath = takeFolder + QLatin1Char('/') + mixdown;
        const QJsonValue named = video.value(QStringLiteral("mixdown"));
        if (named.isString() && named.toString() == mixdown && !decodes(mixdownPath, options)) {
            removeWithoutFollowingLinks(mixdownPath);
            video.remove(QStringLiteral("mixdown"));
            changed = true;
        }
        int sounds = 0;
        for (const QJsonValue& track : video.value(QStringLiteral("tracks")).toArray())
            if (track.toString() != QStringLiteral("video"))
                ++sounds;
        const QString moviePath = takeFolder + QLatin1Char('/') + movieFileName(*display);
        if (!video.contains(QStringLiteral("mixdown")) && sounds >= 2 && options.mixDown && !isCancelled(options)
            && QFileInfo(moviePath).isFile()) {
            try {
                options.mixDown(moviePath, mixdownPath, options.isCancelled);
                if (decodes(mixdownPath, options)) {
                    video.insert(QStringLiteral("mixdown"), mixdown);
                    changed = true;
                }
            } catch (const std::exception&) {
                // The take plays from its movie; the next start tries again.
            }
        }
        videos[i] = video;
    }
    if (!changed)
        return std::nullopt;
    meta.insert(QStringLiteral("videos"), videos);
    const QByteArray written = prettyJson(meta);
    try {
        foundation::writeFileAtomically(written, metaPath);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return RecordingStructure::read(written);
}

QList<RecordingFolder> RecordingFolder::repairTakes(const QStringList& folders, const RecordingScanOptions& options)
{
    QList<RecordingFolder> repaired;
    if (!options.probe)
        return repaired;
    for (const QString& folder : folders) {
        QStringList names;
        if (foundation::FileManager::standard().contentsOfFolder(folder, &names) != 0)
            continue;
        std::sort(names.begin(), names.end());
        for (const QString& name : names) {
            if (isCancelled(options))
                return repaired;
            const QString path = folder + QLatin1Char('/') + name;
            if (name.startsWith(QLatin1Char('.')) || !isTakeName(name) || !isFolderFollowingLinks(path))
                continue;
            if (const auto structure = repair(path, options); structure && structure->isRecording())
                repaired.append({path, *structure, foundation::ProductPaths::canonicalPath(path)});
        }
    }
    return repaired;
}

QList<RecordingFolder> RecordingFolder::scan(const QString& folder, const RecordingScanOptions& options)
{
    QStringList names;
    if (foundation::FileManager::standard().contentsOfFolder(folder, &names) != 0)
        return {};
    QStringList takes;
    for (const auto& name : names)
        if (!name.startsWith(QLatin1Char('.')) && isTakeName(name) && isFolderFollowingLinks(folder + QLatin1Char('/') + name))
            takes.append(name);
    std::stable_sort(takes.begin(), takes.end());
    QList<RecordingFolder> result;
    for (const auto& name : takes) {
        const QString path = folder + QLatin1Char('/') + name;
        const QString metaPath = path + QStringLiteral("/meta.json");
        QByteArray bytes;
        std::optional<RecordingStructure> structure;
        // meta.json is small; a larger file is taken as unreadable (readFile's 64 MiB cap).
        const int readError = foundation::FileManager::standard().readFile(metaPath, &bytes);
        if (readError == 0)
            structure = RecordingStructure::read(bytes);
        else if (!exists(metaPath))
            structure = rebuildMetadata(path, options);
        if (!structure) {
            logTakeLeftOut(name, readError, metaPath);
            continue;
        }
        result.append({path, *structure, foundation::ProductPaths::canonicalPath(path)});
    }
    return result;
}

QList<RecordingFolder> RecordingFolder::takeFolders(const QStringList& folders, const RecordingScanOptions& options)
{
    QList<RecordingFolder> result;
    for (const auto& folder : folders)
        for (const auto& found : scan(folder, options))
            if (found.structure.isRecording())
                result.append(found);
    return result;
}

QList<RecordingFolder> RecordingFolder::unindexed(const QList<RecordingFolder>& found, const QStringList& listedFolders)
{
    QSet<QString> seen;
    for (const auto& folder : listedFolders)
        seen.insert(foundation::ProductPaths::canonicalPath(folder));
    QList<RecordingFolder> result;
    for (const auto& folder : found) {
        if (seen.contains(folder.resolvedPath))
            continue;
        seen.insert(folder.resolvedPath);
        result.append(folder);
    }
    return result;
}

QStringList RecordingFolder::screenshotFiles(const QString& folder)
{
    QStringList names;
    if (foundation::FileManager::standard().contentsOfFolder(folder, &names) != 0)
        return {};
    QStringList kept;
    for (const auto& name : names)
        if (name.startsWith(QStringLiteral("screenshot-")) && name.toLower().endsWith(QStringLiteral(".png")))
            kept.append(name);
    std::sort(kept.begin(), kept.end());
    QStringList files;
    for (const auto& name : kept)
        files.append(folder + QLatin1Char('/') + name);
    return files;
}

} // namespace vl::recording
