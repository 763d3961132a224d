#pragma once

// The persisted state of one share link of this computer: enough to show the link, to resume an
// interrupted upload after a relaunch and to finish a requested deletion later.
#include "share/share_failure.h"
#include "share/share_records.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace vl::support {
class Decoder;
}

namespace vl::share {

// The recording video an upload video was made from: its name, size and modification time.
struct ShareSourceVideo {
    QString file;
    qint64 size = 0;
    QDateTime modified;

    // "modified" is seconds since 1970-01-01 UTC, unlike the record's own dates.
    QJsonValue toJson() const;
    static ShareSourceVideo decode(const support::Decoder& decoder);
    friend bool operator==(const ShareSourceVideo&, const ShareSourceVideo&) = default;
};

struct ShareRecord {
    enum class Document { none, live, tooLarge };

    QString id;
    QUrl url;
    QUrl markdownURL;
    QString recording;
    QString title;
    QDateTime createdAt;
    qint64 durationMs = 0;
    std::optional<bool> documentComing;
    std::optional<ShareSourceVideo> source;
    std::optional<qint64> videoBytes;
    std::optional<qint64> partBytes;
    std::vector<ShareSentPart> parts;
    bool videoDone = false;
    std::optional<bool> inputsSent;
    Document document = Document::none;
    std::optional<QDateTime> documentPreparedAt;
    std::optional<ShareFailure> failure;
    bool stopRequested = false;
    std::optional<QDateTime> deletesAt;

    bool hasUsableID() const { return isUsableShareID(id); }

    QJsonValue toJson() const;
    // Unknown "document" texts read as none, unknown failures as unexpected.
    static ShareRecord decode(const support::Decoder& decoder);
    friend bool operator==(const ShareRecord&, const ShareRecord&) = default;
};

QString toString(ShareRecord::Document document);

} // namespace vl::share
