#pragma once

// What a take folder holds, as an agent document reads it from meta.json and checks it against
// the files present; the fingerprint of its videos stored as agent/source.json; and the one rule
// that tells from the disk alone whether a take's document is ready, stale or not prepared.
#include "platform/capture/recording_audio.h"
#include "recording/engine/model/recording_take.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vl::agentdocs {

struct AgentDocumentRecording {
    struct Display {
        // 1-based position in meta.json's "videos".
        int number = 1;
        recording::RecordingVideo video;
        bool leftAsRecorded = false;
        bool tracksAreLabelled = false;
        std::optional<QString> input;
        friend bool operator==(const Display&, const Display&) = default;
    };

    QString folder;
    QDateTime startedAt;
    QList<Display> displays;
    std::optional<QString> appName;
    std::optional<QString> domain;
    bool wholeDisplays = false;

    friend bool operator==(const AgentDocumentRecording&, const AgentDocumentRecording&) = default;

    // Throws AgentDocumentFailureError(recordingMissing) on every failure.
    static AgentDocumentRecording read(const QString& takeFolder);

    // The display a document reads: the longest readable video, the lowest number on a tie.
    std::optional<Display> mainDisplay() const;
    QList<Display> readableDisplays() const;
    // Seconds of the longest readable video; 0 when none is readable.
    double duration() const;
};

struct AgentDocumentSource {
    struct Video {
        QString file;
        qint64 size = 0;
        // Seconds since 1970 with their fraction.
        double modified = 0;
        friend bool operator==(const Video&, const Video&) = default;

        // The file's name, size and modification time. Throws foundation::FileError.
        static Video of(const QString& path);
    };

    int version = 1;
    QList<Video> videos;
    QDateTime preparedAt;

    friend bool operator==(const AgentDocumentSource&, const AgentDocumentSource&) = default;

    // Every display's video, in order, those left as recorded included. Throws the first failure.
    static QList<Video> currentVideos(const AgentDocumentRecording& recording);
    // Pretty-printed, keys sorted, dates to the second in UTC.
    QByteArray jsonData() const;
    // None when a key is missing, of another type, or a date has another form.
    static std::optional<AgentDocumentSource> decoded(const QByteArray& data);
};

struct AgentDocumentState {
    enum class Kind { ready, notPrepared, stale };
    Kind kind = Kind::notPrepared;
    // agent/recording.md when ready.
    QString document;
    friend bool operator==(const AgentDocumentState&, const AgentDocumentState&) = default;

    // Never throws.
    static AgentDocumentState read(const QString& takeFolder);
};

// An internet date-time to the second: "2025-03-01T09:30:00Z" or with an offset; no fraction.
std::optional<QDateTime> strictInternetDate(const QString& text);

} // namespace vl::agentdocs
