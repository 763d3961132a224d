#include "recording/edit/recording_folder.h"

#include "foundation/atomic_file.h"
#include "foundation/file_manager.h"
#include "foundation/product_paths.h"
#include "foundation/take_folder_name.h"
#include "platform/media/edit_transcoding.h"
#include "recording/engine/model/take_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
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

} // namespace

RecordingMovieProbe movieProbe(std::shared_ptr<platform::EditTranscoding> transcoder)
{
    return [transcoder](const QString& file) -> std::optional<RecordingMovieFacts> {
        try {
            const auto d = transcoder->describe(file);
            return RecordingMovieFacts{d.duration, d.size, int(d.audioChannels.size())};
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
}

bool RecordingFolder::isTakeName(QStringView name)
{
    return foundation::isTakeFolderName(name);
}

std::optional<RecordingStructure> RecordingFolder::rebuildMetadata(const QString& takeFolder, const RecordingScanOptions& options)
{
    if (!options.probe)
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
        RecordingStructure::Video entry{file, std::nullopt};
        const QString mixdown = mixdownFileName(display);
        if (QFileInfo(takeFolder + QLatin1Char('/') + mixdown).isFile()) {
            video.insert(QStringLiteral("mixdown"), mixdown);
            entry.mixdown = mixdown;
        }
        videos.append(video);
        structure.videos->append(entry);
        longest = std::max(longest, facts->duration);
    }
    if (videos.isEmpty())
        return std::nullopt;
    const QDateTime now = options.now.isValid() ? options.now : QDateTime::currentDateTimeUtc();
    if (newest.isValid() && newest.secsTo(now) < options.quietSeconds)
        return std::nullopt;
    // The folder is named after the take's start in Unix seconds.
    const QString name = QFileInfo(takeFolder).fileName();
    const qint64 seconds = name.section(QLatin1Char('-'), 0, 0).toLongLong();
    structure.startedAt = seconds > 0 ? QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
                                      : (newest.isValid() ? newest : now).toUTC();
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
        if (foundation::FileManager::standard().readFile(metaPath, &bytes) == 0)
            structure = RecordingStructure::read(bytes);
        else if (!exists(metaPath))
            structure = rebuildMetadata(path, options);
        if (!structure)
            continue;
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
