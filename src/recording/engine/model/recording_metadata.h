#pragma once

// meta.json of a take folder: when the take started, what it recorded, how long it lasted, its
// movies and the displays that ended early. Written once by the recorder when a take is kept;
// others add keys later ("review", keys in video objects), which readers ignore.
#include "recording/engine/model/recording_take.h"
#include "recording/engine/model/recording_target.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>

#include <optional>

namespace vl::support {
class Decoder;
}

namespace vl::recording {

struct RecordingMetadata {
    struct Video {
        QString file;
        std::optional<QString> mixdown;
        int width = 0;
        int height = 0;
        // "video", then "microphone" and/or "systemAudio" in track order.
        QStringList tracks;
        double duration = 0;
        std::optional<QString> input;

        static Video fromVideo(const RecordingVideo& video);
        QJsonValue toJson() const;
        static Video decode(const support::Decoder& decoder);
        friend bool operator==(const Video&, const Video&) = default;
    };

    struct DisplayEnd {
        // 1-based display number.
        int display = 1;
        QString reason;
        std::optional<QString> file;

        QJsonValue toJson() const;
        static DisplayEnd decode(const support::Decoder& decoder);
        friend bool operator==(const DisplayEnd&, const DisplayEnd&) = default;
    };

    int version = 1;
    QDateTime startedAt;
    QString target;
    double duration = 0;
    int displayCount = 0;
    QList<Video> videos;
    std::optional<QString> endedEarly;
    std::optional<QList<DisplayEnd>> displaysEndedEarly;
    // The review record, kept as it is.
    std::optional<QJsonObject> review;

    static RecordingMetadata fromCapture(const RecordingCapture& capture, const RecordingTarget& target,
                                         const QDateTime& startedAt);

    // Throws support::EncodingError for a non-finite duration.
    QJsonValue toJson() const;
    static RecordingMetadata decode(const support::Decoder& decoder);
    // Throws support::DecodingError.
    static RecordingMetadata read(const QString& file);

    // Sorted keys, pretty-printed, written atomically over any earlier file. Throws
    // support::EncodingError or foundation::FileError.
    void write(const QString& file) const;

    friend bool operator==(const RecordingMetadata&, const RecordingMetadata&) = default;
};

} // namespace vl::recording
