#include "capabilities/screengrabs/tab/screengrab_recording_rows.h"

#include "recording/edit/recording_library.h"

#include <QFileInfo>

#include <algorithm>

namespace vl::screengrabs {

IndexedRecording screengrabRecording(const recording::IndexedRecording& entry)
{
    IndexedRecording row;
    row.id = entry.id;
    row.folder = entry.folder;
    row.startedAt = entry.startedAt;
    row.duration = entry.duration;
    row.displayCount = int(entry.displayCount);
    row.target = entry.target;
    for (const recording::IndexedRecording::Video& video : entry.videos)
        row.videos.push_back({video.file, video.mixdown});
    row.posterFrame = entry.posterFrame;
    row.isMissing = entry.isMissing;
    return row;
}

ScreengrabRecordingRows::ScreengrabRecordingRows(Maker maker)
    : m_maker(std::move(maker))
{
}

ScreengrabRecordingRows::ScreengrabRecordingRows(Borrowed borrowed)
    : m_borrowed(std::move(borrowed))
{
}

ScreengrabRecordingRows::~ScreengrabRecordingRows() = default;

recording::RecordingLibrary* ScreengrabRecordingRows::library() const
{
    if (m_borrowed.library)
        return m_borrowed.library();
    return m_owned.get();
}

std::vector<IndexedRecording> ScreengrabRecordingRows::recordings() const
{
    std::vector<IndexedRecording> rows;
    recording::RecordingLibrary* library = this->library();
    if (!library)
        return rows;
    for (const recording::IndexedRecording& entry : library->recordings())
        rows.push_back(screengrabRecording(entry));
    return rows;
}

void ScreengrabRecordingRows::load()
{
    if (m_borrowed.load) {
        m_borrowed.load();
        return;
    }
    if (!m_owned && m_maker)
        m_owned = m_maker();
    if (m_owned)
        m_owned->load();
}

void ScreengrabRecordingRows::refreshMissing()
{
    if (recording::RecordingLibrary* library = this->library())
        library->refreshMissing();
}

void ScreengrabRecordingRows::remove(const QString& folder)
{
    if (recording::RecordingLibrary* library = this->library())
        library->remove(folder);
}

std::optional<QStringList> ScreengrabRecordingRows::savedPlaybackFiles(const IndexedRecording& recording) const
{
    QStringList files;
    for (const IndexedRecording::Video& video : recording.videos) {
        const QString name = video.mixdown.value_or(video.file);
        if (!ScreenshotIndexEntry::isSafeFileName(name))
            return std::nullopt;
        const QString file = recording.folder + u'/' + name;
        if (!QFileInfo(file).isFile())
            return std::nullopt;
        files << file;
    }
    if (files.isEmpty())
        return std::nullopt;
    return files;
}

QCoro::Task<std::optional<QString>> ScreengrabRecordingRows::posterFrame(const IndexedRecording& recording)
{
    recording::RecordingLibrary* library = this->library();
    if (!library)
        co_return std::nullopt;
    const QUuid id = recording.id;
    const auto& entries = library->recordings();
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.id == id; });
    if (found == entries.end())
        co_return std::nullopt;
    const recording::IndexedRecording entry = *found;
    // Awaited apart from any temporary: g++ 12 destroys temporaries of a co_await twice.
    QCoro::Task<std::optional<QString>> making = library->posterFrame(entry);
    co_return co_await std::move(making);
}

std::optional<QString> ScreengrabRecordingRows::existingPosterFrame(const IndexedRecording& recording) const
{
    recording::RecordingLibrary* library = this->library();
    if (!library || !ScreenshotIndexEntry::isSafeFileName(recording.posterFrame))
        return std::nullopt;
    const QString path = library->posterFrames().folder() + u'/' + recording.posterFrame;
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

} // namespace vl::screengrabs
