#include "recording/review/recording_review_input.h"

#include "foundation/take_folder_name.h"
#include "platform/pasteboard/pasteboard.h"
#include "support/coding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace vl::recording {

namespace {

QString standardizedFolder(const QString& path) { return QDir::cleanPath(QDir(path).absolutePath()); }

bool regularFileExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

} // namespace

bool isSafeReviewFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
        && name != QLatin1String("..");
}

QStringList RecordingReviewInput::files() const
{
    QStringList files;
    for (const RecordingVideo& video : capture.videos) {
        files.append(video.file);
        if (video.mixdown)
            files.append(*video.mixdown);
    }
    return files;
}

std::optional<bool> RecordingReviewInput::copyToPasteboard(platform::Pasteboard& pasteboard) const
{
    QList<QUrl> urls;
    for (const RecordingVideo& video : capture.videos)
        urls.append(QUrl::fromLocalFile(video.mixdown.value_or(video.file)));
    if (urls.isEmpty())
        return std::nullopt;
    QByteArray uriList;
    QByteArray gnomeFiles = "copy";
    for (const QUrl& url : urls) {
        uriList += url.toEncoded() + "\r\n";
        gnomeFiles += '\n' + url.toEncoded();
    }
    platform::PasteboardItem item;
    item.representations.push_back({QStringLiteral("text/uri-list"), uriList});
    item.representations.push_back({QStringLiteral("x-special/gnome-copied-files"), gnomeFiles});
    pasteboard.clear();
    return pasteboard.write(item);
}

void RecordingReviewInput::deleteRecording() const
{
    const QString folder = standardizedFolder(capture.folder);
    const QStringList list = files();
    if (list.isEmpty())
        throw RecordingDeleteFailed();
    for (const QString& file : list) {
        if (standardizedFolder(QFileInfo(file).absolutePath()) != folder)
            throw RecordingDeleteFailed();
    }
    // Only a take folder itself, never a link to some other folder (removing through a link
    // would empty whatever it points to).
    const QFileInfo info(folder);
    if (!foundation::isTakeFolderName(info.fileName()) || info.isSymLink() || !info.isDir())
        throw RecordingDeleteFailed();
    std::error_code error;
    // remove_all removes links themselves and never descends through them.
    std::filesystem::remove_all(std::filesystem::path(folder.toStdString()), error);
    if (error)
        throw RecordingDeleteFailed();
}

std::optional<RecordingCapture> RecordingReviewInput::loadSaved(const QString& folder)
{
    QFile file(folder + QStringLiteral("/meta.json"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        const support::Decoder decoder(support::parseJson(file.readAll()));
        decoder.object();
        RecordingCapture capture;
        capture.folder = folder;
        capture.duration = decoder.member(QStringLiteral("duration")).number();
        for (const support::Decoder& entry : decoder.member(QStringLiteral("videos")).elements()) {
            entry.object();
            const QString name = entry.member(QStringLiteral("file")).string();
            const int width = entry.member(QStringLiteral("width")).integer<int>();
            const int height = entry.member(QStringLiteral("height")).integer<int>();
            const double duration = entry.member(QStringLiteral("duration")).number();
            const auto mixdownName = entry.decodeIfPresent<QString>(QStringLiteral("mixdown"));
            QStringList tracks;
            if (const auto list = entry.optionalMember(QStringLiteral("tracks"))) {
                for (const support::Decoder& track : list->elements())
                    tracks.append(track.string());
            }
            if (!isSafeReviewFileName(name) || !regularFileExists(folder + QLatin1Char('/') + name))
                return std::nullopt;
            RecordingVideo video;
            video.file = folder + QLatin1Char('/') + name;
            if (mixdownName && isSafeReviewFileName(*mixdownName)
                && regularFileExists(folder + QLatin1Char('/') + *mixdownName))
                video.mixdown = folder + QLatin1Char('/') + *mixdownName;
            for (const QString& track : tracks) {
                if (track == QLatin1String("microphone"))
                    video.audioTracks.append(RecordingAudioSource::microphone);
                else if (track == QLatin1String("systemAudio"))
                    video.audioTracks.append(RecordingAudioSource::systemAudio);
            }
            video.pixelWidth = width;
            video.pixelHeight = height;
            video.duration = duration;
            capture.videos.append(video);
        }
        if (capture.videos.isEmpty())
            return std::nullopt;
        return capture;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace vl::recording
