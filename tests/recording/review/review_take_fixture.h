#pragma once
// Take folders for the review tests: a hand-written "meta.json" and movie files, stand-ins or
// real ones made by ffmpeg (testsrc2 picture, sine sound).
#include "recording/engine/model/recording_take.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

namespace vl::recording::reviewtesting {

inline void writeReviewBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

inline QByteArray readReviewBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QJsonObject readReviewJson(const QString& path)
{
    return QJsonDocument::fromJson(readReviewBytes(path)).object();
}

// A take folder "2026-12-15 10-00-00" under `parent` with one stand-in movie per duration; the
// first video also gets a mixdown when `mixdown` is set.
inline RecordingCapture makeReviewTake(const QString& parent, const QList<double>& durations = {10},
                                       bool mixdown = false, const QString& name = QStringLiteral("1797400000"))
{
    RecordingCapture capture;
    capture.folder = parent + QLatin1Char('/') + name;
    QByteArray videos;
    double longest = 0;
    for (int i = 0; i < durations.size(); ++i) {
        RecordingVideo video;
        video.file = capture.folder + QStringLiteral("/video-%1.mov").arg(i + 1);
        writeReviewBytes(video.file, "movie " + QByteArray::number(i + 1));
        if (mixdown && i == 0) {
            video.mixdown = capture.folder + QStringLiteral("/video-1-mixdown.mp4");
            writeReviewBytes(*video.mixdown, "mixdown");
        }
        video.pixelWidth = 640;
        video.pixelHeight = 360;
        video.duration = durations[i];
        video.audioTracks = {RecordingAudioSource::microphone};
        capture.videos.append(video);
        longest = std::max(longest, durations[i]);
        videos += QStringLiteral(R"(%1{"file": "video-%2.mov", %3"width": 640, "height": 360, "tracks": ["microphone"], "duration": %4})")
                      .arg(i ? QStringLiteral(",") : QString())
                      .arg(i + 1)
                      .arg(mixdown && i == 0 ? QStringLiteral("\"mixdown\": \"video-1-mixdown.mp4\", ") : QString())
                      .arg(durations[i])
                      .toUtf8();
    }
    capture.duration = longest;
    writeReviewBytes(capture.folder + QStringLiteral("/meta.json"),
                     QStringLiteral(R"({"version": 1, "startedAt": "2026-12-15T10:00:00Z", "target": "display", "duration": %1, "displayCount": %2, "videos": [%3]})")
                         .arg(longest)
                         .arg(durations.size())
                         .arg(QString::fromUtf8(videos))
                         .toUtf8());
    return capture;
}

} // namespace vl::recording::reviewtesting
