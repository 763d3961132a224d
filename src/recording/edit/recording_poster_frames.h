#pragma once
// Poster frames of indexed recordings: one JPEG per entry in the cache folder "RecordingPosters",
// made from the first frame of the first display's movie, at most 640 pixels on a side.
#include "recording/edit/recording_index_file.h"

#include <QDateTime>
#include <QImage>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vl::platform {
class EditTranscoding;
}

namespace vl::recording {

class RecordingPosterFrames {
public:
    // Writes the poster of `movie` to `destination`; false when it could not.
    using Writer = std::function<bool(const QString& movie, const QString& destination)>;

    RecordingPosterFrames(QString folder, Writer writer);

    const QString& folder() const { return m_folder; }
    // Blocks while the poster is made: callers run it off the main thread.
    std::optional<QString> makePoster(const IndexedRecording& entry) const;
    void removePoster(const IndexedRecording& entry) const;
    // Deletes regular files no entry names that changed before `sweepStart` (hidden files only a
    // day before it). Returns how many went.
    int prune(const QSet<QString>& keep, const QDateTime& sweepStart) const;

    // The first frame of the movie, its display rotation applied, fitted into 640 × 640, as a JPEG
    // written atomically (its folder made when missing).
    static Writer movieWriter(std::shared_ptr<platform::EditTranscoding> transcoder);
    // JPEG at quality 80.
    static std::optional<QByteArray> jpegData(const QImage& image);
    // The picture scaled down to fit 640 × 640, never up.
    static QSize posterSize(QSize source);

private:
    QString m_folder;
    Writer m_writer;
};

} // namespace vl::recording
