#pragma once

// One share as the server keeps it: share.json in the share's folder, beside video.mp4, the parts
// still to be joined, the input files and the agent document's versions.
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace vl::share::server {

struct ShareServerDocumentFile {
    QString path;
    qint64 bytes = 0;
};

struct ShareServerShare {
    QString id;
    QString title;
    qint64 durationMs = 0;
    std::optional<bool> documentComing;
    QDateTime createdAt;
    std::optional<QDateTime> deletesAt;
    // The video as announced: its size, part size and part count; 0 before the video starts.
    qint64 videoBytes = 0;
    qint64 partBytes = 0;
    qint64 partCount = 0;
    // The ETag of each part received, by number.
    std::map<qint64, QString> parts;
    // The video is joined and can be watched.
    bool ready = false;
    // The document version being uploaded and its files; the version that is complete.
    qint64 nextVersion = 1;
    std::optional<qint64> pendingVersion;
    std::vector<ShareServerDocumentFile> pendingFiles;
    std::optional<qint64> documentVersion;
    QString documentTitle;

    QJsonObject toJson() const;
    static std::optional<ShareServerShare> fromJson(const QJsonObject& object);
};

} // namespace vl::share::server
