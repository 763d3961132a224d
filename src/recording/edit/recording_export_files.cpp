#include "recording/edit/recording_export_files.h"

#include "foundation/atomic_file.h"
#include "foundation/failure_log.h"
#include "foundation/file_error.h"
#include "recording/edit/recording_export_failure.h"
#include "recording/edit/recording_index_file.h"
#include "foundation/take_folder_name.h"
#include "recording/engine/model/take_folder.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace vl::recording {

namespace {

const foundation::FailureLog& exportFailureLog()
{
    static const foundation::FailureLog log(QStringLiteral("screencast"));
    return log;
}

bool entryExists(foundation::FileManager& files, const QString& path)
{
    struct stat info {};
    return files.status(path, &info) == 0;
}

QString folderOf(const QString& path) { return path.section(QLatin1Char('/'), 0, -2); }
QString nameOf(const QString& path) { return path.section(QLatin1Char('/'), -1); }

void check(int error)
{
    if (error != 0)
        throw foundation::FileError::posix(error);
}

QJsonObject readDocument(const QString& path, foundation::FileManager& files, bool* isObject)
{
    QByteArray bytes;
    check(files.readFile(path, &bytes));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw foundation::FileError(foundation::PlatformError{foundation::PlatformError::fileDomain, 3840, std::nullopt});
    *isObject = document.isObject();
    return document.object();
}

bool isArrayOfObjects(const QJsonValue& value)
{
    if (!value.isArray())
        return false;
    for (const auto& element : value.toArray())
        if (!element.isObject())
            return false;
    return true;
}

QString sourceName(RecordingAudioSource source)
{
    return source == RecordingAudioSource::microphone ? QStringLiteral("microphone") : QStringLiteral("systemAudio");
}

} // namespace

QString markedPath(const QString& file, const QString& mark)
{
    const QString name = nameOf(file);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    return folderOf(file) + QStringLiteral("/.") + base + QLatin1Char('.') + mark + QLatin1Char('.') + extension;
}

std::optional<MarkedFile> MarkedFile::parse(const QString& name)
{
    const QStringList pieces = name.split(QLatin1Char('.'));
    if (pieces.size() != 4 || !pieces[0].isEmpty())
        return std::nullopt;
    if (pieces[2] != editingMark && pieces[2] != originalMark)
        return std::nullopt;
    if (!pieces[1].startsWith(QStringLiteral("video-")) && !pieces[1].startsWith(QStringLiteral("input-")))
        return std::nullopt;
    if (pieces[3].isEmpty())
        return std::nullopt;
    return MarkedFile{name, pieces[2], pieces[1] + QLatin1Char('.') + pieces[3]};
}

namespace RecordingExportFiles {

QString inputTrackPath(const QString& movieFile)
{
    return folderOf(movieFile) + QLatin1Char('/') + inputFileName(nameOf(movieFile));
}

RecordingExportRecovery recoverInterruptedExports(const QString& folder, foundation::FileManager& files)
{
    RecordingExportRecovery recovery;
    QStringList entries;
    if (files.contentsOfFolder(folder, &entries) != 0)
        return recovery;
    for (const auto& entry : entries) {
        if (!foundation::isTakeFolderName(entry))
            continue;
        const QString take = folder + QLatin1Char('/') + entry;
        struct stat info {};
        // status() does not follow a final link: a linked take folder is no folder here.
        if (files.status(take, &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        QStringList names;
        if (files.contentsOfFolder(take, &names) != 0 || !names.contains(QStringLiteral("meta.json")))
            continue;
        QList<MarkedFile> marked;
        for (const auto& name : names)
            if (auto parsed = MarkedFile::parse(name))
                marked.append(*parsed);
        QList<MarkedFile> editing;
        for (const auto& m : marked)
            if (m.mark == editingMark)
                editing.append(m);
        for (const auto& m : marked) {
            if (m.mark != originalMark)
                continue;
            const QString markedFile = take + QLatin1Char('/') + m.name;
            const QString target = take + QLatin1Char('/') + m.original;
            if (editing.isEmpty() && entryExists(files, target)) {
                // Every new file was in place: only the old version's deletion was left.
                if (files.removeItem(markedFile) == 0)
                    ++recovery.removed;
            } else {
                files.removeItem(target);
                if (files.rename(markedFile, target) == 0)
                    ++recovery.restored;
            }
        }
        for (const auto& m : editing)
            if (files.removeItem(take + QLatin1Char('/') + m.name) == 0)
                ++recovery.removed;
    }
    return recovery;
}

RecordingExportRecovery recoverAllInterruptedExports(const QStringList& folders, foundation::FileManager& files)
{
    RecordingExportRecovery total;
    for (const auto& folder : folders) {
        const auto one = recoverInterruptedExports(folder, files);
        total.removed += one.removed;
        total.restored += one.restored;
    }
    if (total.removed != 0 || total.restored != 0)
        exportFailureLog().logger().info(
            QStringLiteral("screencast export recovery removed=%1 restored=%2").arg(total.removed).arg(total.restored));
    return total;
}

void replaceOriginals(const RecordingSwapList& pairs, foundation::FileManager& files)
{
    QStringList setAside;
    QStringList placed;
    const auto rollBack = [&] {
        for (const auto& file : placed)
            files.removeItem(file);
        for (const auto& file : setAside) {
            const int error = files.rename(markedPath(file, originalMark), file);
            if (error != 0)
                exportFailureLog().record(QStringLiteral("export-restore"), foundation::PlatformError::posix(error));
        }
    };
    for (const auto& [file, editingFile] : pairs) {
        Q_UNUSED(editingFile);
        const QString original = markedPath(file, originalMark);
        files.removeItem(original);
        if (const int error = files.rename(file, original); error != 0) {
            rollBack();
            throw foundation::FileError::posix(error);
        }
        setAside.append(file);
    }
    for (const auto& [file, editingFile] : pairs) {
        if (const int error = files.rename(editingFile, file); error != 0) {
            rollBack();
            throw foundation::FileError::posix(error);
        }
        placed.append(file);
    }
    for (const auto& file : setAside)
        files.removeItem(markedPath(file, originalMark));
}

void removeEditingFiles(const RecordingCapture& capture, foundation::FileManager& files)
{
    for (const auto& video : capture.videos) {
        QStringList entries{video.file};
        if (video.mixdown)
            entries.append(*video.mixdown);
        entries.append(inputTrackPath(video.file));
        for (const auto& entry : entries)
            files.removeItem(markedPath(entry, editingMark));
    }
}

QList<int> markLeftAsRecorded(const QList<int>& indices, const QString& metaFile, foundation::FileManager& files)
{
    if (indices.isEmpty() || !entryExists(files, metaFile))
        return {};
    bool isObject = false;
    QJsonObject top = readDocument(metaFile, files, &isObject);
    if (!isObject || !isArrayOfObjects(top.value(QStringLiteral("videos"))))
        throw RecordingExportError(RecordingExportFailure::failed);
    QJsonArray videos = top.value(QStringLiteral("videos")).toArray();
    QList<int> marked;
    for (int index : indices) {
        if (index < 0 || index >= videos.size())
            continue;
        QJsonObject video = videos[index].toObject();
        if (video.value(QStringLiteral("leftAsRecorded")) == QJsonValue(true))
            continue;
        video.insert(QStringLiteral("leftAsRecorded"), true);
        videos[index] = video;
        marked.append(index);
    }
    if (marked.isEmpty())
        return {};
    top.insert(QStringLiteral("videos"), videos);
    foundation::writeFileAtomically(prettyJson(top), metaFile, files);
    return marked;
}

void unmarkLeftAsRecorded(const QList<int>& indices, const QString& metaFile, foundation::FileManager& files)
{
    if (indices.isEmpty())
        return;
    try {
        bool isObject = false;
        QJsonObject top = readDocument(metaFile, files, &isObject);
        if (!isObject || top.isEmpty() || !isArrayOfObjects(top.value(QStringLiteral("videos"))))
            return;
        QJsonArray videos = top.value(QStringLiteral("videos")).toArray();
        for (int index : indices) {
            if (index < 0 || index >= videos.size())
                continue;
            QJsonObject video = videos[index].toObject();
            video.remove(QStringLiteral("leftAsRecorded"));
            videos[index] = video;
        }
        top.insert(QStringLiteral("videos"), videos);
        foundation::writeFileAtomically(prettyJson(top), metaFile, files);
    } catch (const std::exception& error) {
        exportFailureLog().record(QStringLiteral("export-unmark"), error);
    }
}

void rewriteMetadata(const RecordingCapture& capture, foundation::FileManager& files)
{
    const QString metaFile = capture.folder + QStringLiteral("/meta.json");
    if (!entryExists(files, metaFile))
        return;
    bool isObject = false;
    QJsonObject top = readDocument(metaFile, files, &isObject);
    if (!isObject)
        return;
    top.insert(QStringLiteral("duration"), capture.duration);
    if (isArrayOfObjects(top.value(QStringLiteral("videos")))) {
        QJsonArray videos = top.value(QStringLiteral("videos")).toArray();
        for (qsizetype i = 0; i < std::min<qsizetype>(capture.videos.size(), videos.size()); ++i) {
            const auto& v = capture.videos[i];
            QJsonObject video = videos[i].toObject();
            video.insert(QStringLiteral("width"), v.pixelWidth);
            video.insert(QStringLiteral("height"), v.pixelHeight);
            video.insert(QStringLiteral("duration"), v.duration);
            QJsonArray tracks{QStringLiteral("video")};
            for (auto source : v.audioTracks)
                tracks.append(sourceName(source));
            video.insert(QStringLiteral("tracks"), tracks);
            const QString input = inputTrackPath(v.file);
            if (entryExists(files, input))
                video.insert(QStringLiteral("input"), nameOf(input));
            else
                video.remove(QStringLiteral("input"));
            videos[i] = video;
        }
        top.insert(QStringLiteral("videos"), videos);
    }
    foundation::writeFileAtomically(prettyJson(top), metaFile, files);
}

} // namespace RecordingExportFiles

} // namespace vl::recording
