#pragma once

// The values that cross the share service: what the server answers and what uploads carry.
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace vl::support {
class Decoder;
}

namespace vl::share {

// A share id as the server hands it out and as it names working files: 1 to 64 ASCII letters or
// digits. Every id read from a file or an answer is checked with this before it is used.
bool isUsableShareID(QStringView id);

// A server date: an internet date-time with or without fractional seconds; anything else fails
// with "Not an ISO 8601 date".
QDateTime decodeShareDate(const support::Decoder& decoder);

struct ShareLinks {
    QString id;
    QUrl url;
    QUrl markdownURL;
    std::optional<QDateTime> deletesAt;

    static ShareLinks decode(const support::Decoder& decoder);
    friend bool operator==(const ShareLinks&, const ShareLinks&) = default;
};

struct ListedShare {
    QString id;
    QUrl url;
    QUrl markdownURL;
    QString title;
    QDateTime createdAt;
    qint64 bytes = 0;
    // "ready" once the upload is complete.
    QString status;
    bool hasDocument = false;
    std::optional<QDateTime> deletesAt;

    bool isReady() const { return status == QStringLiteral("ready"); }
    static ListedShare decode(const support::Decoder& decoder);
    friend bool operator==(const ListedShare&, const ListedShare&) = default;
};

struct ShareAccount {
    qint64 usedBytes = 0;
    std::optional<qint64> limitBytes;
    // The computer's token is bound to the owner's account on the server.
    bool isSignedIn = false;

    static ShareAccount decode(const support::Decoder& decoder);
    friend bool operator==(const ShareAccount&, const ShareAccount&) = default;
};

struct ShareVideoPlan {
    qint64 partBytes = 0;
    qint64 partCount = 0;

    static ShareVideoPlan decode(const support::Decoder& decoder);
    friend bool operator==(const ShareVideoPlan&, const ShareVideoPlan&) = default;
};

struct ShareSentPart {
    int number = 0;
    QString etag;

    QJsonValue toJson() const;
    static ShareSentPart decode(const support::Decoder& decoder);
    friend bool operator==(const ShareSentPart&, const ShareSentPart&) = default;
};

struct ShareDocumentFile {
    QString path;
    qint64 bytes = 0;

    QJsonValue toJson() const;
    static ShareDocumentFile decode(const support::Decoder& decoder);
    friend bool operator==(const ShareDocumentFile&, const ShareDocumentFile&) = default;
};

struct ShareDocumentVideo {
    int display = 1;
    int width = 2;
    int height = 2;

    friend bool operator==(const ShareDocumentVideo&, const ShareDocumentVideo&) = default;
};

} // namespace vl::share
