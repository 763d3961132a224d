#pragma once
// The recordings index "recordings.json": one entry per take folder, with a lenient reader that
// drops what it cannot read and tells a damaged or newer file apart, and the entry-making rules
// from a take folder's "meta.json".
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace vl::recording {

// Non-empty, no "/", neither "." nor "..", at most 255 bytes. Every file name read from a take folder or the index
// passes it before it is joined to a folder.
bool isSafeFileName(const QString& name);

// ISO 8601 internet date-time with whole seconds and "Z" or a numeric offset; none otherwise.
std::optional<QDateTime> parseInternetDate(const QString& text);
// UTC, whole seconds, "Z".
QString internetDateText(const QDateTime& date);

// What a take folder's "meta.json" says about it, as far as the index needs it.
struct RecordingStructure {
    struct Video {
        QString file;
        std::optional<QString> mixdown;
        friend bool operator==(const Video&, const Video&) = default;
    };
    std::optional<QString> kind;
    QDateTime startedAt;
    std::optional<QString> target;
    std::optional<double> duration;
    std::optional<qint64> displayCount;
    std::optional<QList<Video>> videos;

    // None when the document is not an object, has no readable "startedAt", or has a member of
    // the wrong type. Unsafe file names are removed, never fatal.
    static std::optional<RecordingStructure> read(const QByteArray& json);
    bool isScreenshots() const { return kind == QStringLiteral("screenshot"); }
    bool isRecording() const { return !isScreenshots() && videos && !videos->isEmpty(); }
    friend bool operator==(const RecordingStructure&, const RecordingStructure&) = default;
};

struct IndexedRecording {
    struct Video {
        QString file;
        std::optional<QString> mixdown;
        friend bool operator==(const Video&, const Video&) = default;
    };
    QUuid id;
    // Absolute, standard form, no trailing "/".
    QString folder;
    QDateTime startedAt;
    double duration = 0;
    qint64 displayCount = 0;
    QString target = QStringLiteral("display");
    QList<Video> videos;
    QString posterFrame;
    bool isMissing = false;

    // What one take may bring into the index: its first videos (one per display recorded), and
    // its target when no longer than this.
    static constexpr qsizetype largestVideoCount = 64;
    static constexpr qsizetype longestTarget = 255;

    static IndexedRecording make(const QUuid& id, const QString& folder, const RecordingStructure& structure);
    static QString posterName(const QUuid& id);
    QStringList videoFiles() const;
    QStringList playbackFiles() const;
    friend bool operator==(const IndexedRecording&, const IndexedRecording&) = default;
};

struct RecordingIndexFile {
    struct Outcome {
        enum class Kind { ok, newer, corrupt };
        Kind kind = Kind::corrupt;
        QList<IndexedRecording> entries;
        // Elements of "recordings" that were not read (ok only).
        int dropped = 0;
    };
    // Throws support::EncodingError for a value JSON cannot hold (a non-finite duration), and for
    // a file larger than the reader takes (FileManager::maximumDataFileSize).
    static QByteArray encode(int version, const QList<IndexedRecording>& entries);
    static Outcome decode(const QByteArray& bytes);
};

// Pretty-printed, keys sorted, "/" as is: the form of every document of a take folder and the index.
QByteArray prettyJson(const QJsonObject& object);

} // namespace vl::recording
