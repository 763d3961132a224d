#include "recording/edit/recording_poster_frames.h"

#include "foundation/atomic_file.h"
#include "foundation/file_manager.h"
#include "platform/media/edit_transcoding.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::recording {

RecordingPosterFrames::RecordingPosterFrames(QString folder, Writer writer)
    : m_folder(std::move(folder)), m_writer(std::move(writer))
{
}

std::optional<QString> RecordingPosterFrames::makePoster(const IndexedRecording& entry) const
{
    if (!isSafeFileName(entry.posterFrame))
        return std::nullopt;
    const QString destination = m_folder + QLatin1Char('/') + entry.posterFrame;
    struct stat info {};
    if (::lstat(QFile::encodeName(destination).constData(), &info) == 0)
        return destination;
    const QStringList movies = entry.videoFiles();
    if (movies.isEmpty() || !m_writer)
        return std::nullopt;
    if (!m_writer(movies.first(), destination))
        return std::nullopt;
    return destination;
}

void RecordingPosterFrames::removePoster(const IndexedRecording& entry) const
{
    if (!isSafeFileName(entry.posterFrame))
        return;
    foundation::FileManager::standard().removeItem(m_folder + QLatin1Char('/') + entry.posterFrame);
}

int RecordingPosterFrames::prune(const QSet<QString>& keep, const QDateTime& sweepStart) const
{
    QStringList names;
    if (foundation::FileManager::standard().contentsOfFolder(m_folder, &names) != 0)
        return 0;
    int count = 0;
    for (const auto& name : names) {
        if (keep.contains(name))
            continue;
        const QDateTime cutOff = name.startsWith(QLatin1Char('.')) ? sweepStart.addSecs(-86400) : sweepStart;
        const QString path = m_folder + QLatin1Char('/') + name;
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        const QDateTime changed = QDateTime::fromMSecsSinceEpoch(
            qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000, Qt::UTC);
        if (changed < cutOff && foundation::FileManager::standard().removeItem(path) == 0)
            ++count;
    }
    return count;
}

std::optional<QByteArray> RecordingPosterFrames::jpegData(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(80);
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32)))
        return std::nullopt;
    return bytes;
}

RecordingPosterFrames::Writer RecordingPosterFrames::movieWriter(std::shared_ptr<platform::EditTranscoding> transcoder)
{
    return [transcoder](const QString& movie, const QString& destination) {
        // A take's folder holds whatever was put there. The movie is opened here without waiting
        // (a FIFO would hold libav's open until a writer came, and a quit with it) and read only
        // when it is a regular file, through this very descriptor, so it cannot be swapped between
        // the check and the read.
        const int descriptor = ::open(QFile::encodeName(movie).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            return false;
        struct stat info {};
        if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(descriptor);
            return false;
        }
        const QImage image =
            transcoder->firstFrame(QStringLiteral("/proc/self/fd/%1").arg(descriptor), QSize(640, 640));
        ::close(descriptor);
        const auto bytes = jpegData(image);
        if (!bytes)
            return false;
        try {
            foundation::writeFileAtomically(*bytes, destination);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
}

QSize RecordingPosterFrames::posterSize(QSize source)
{
    if (source.width() <= 640 && source.height() <= 640)
        return source;
    return source.scaled(640, 640, Qt::KeepAspectRatio);
}

} // namespace vl::recording
