#pragma once

// One saved snippet as it is kept in memory and written as an element of the library file. A
// sensitive snippet's text is never part of it: its `text` is empty and the real text lives in
// the secret store under the snippet's id.
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <map>
#include <optional>

namespace vl::support {
class Decoder;
}

namespace vl::snippets {

struct Snippet {
    QUuid id;
    QString name;
    // Empty for a sensitive snippet.
    QString text;
    // Stored already normalised (trimmed, none when empty).
    std::optional<QString> keyword;
    bool isSensitive = false;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> lastUsedAt;
    // A keyword the synced form carries besides `keyword`; kept, never set here.
    std::optional<QString> lostKeyword;
    // Fields of the synced form this build does not know, kept so they survive a round trip.
    std::map<QString, QJsonValue> laterFields;

    friend bool operator==(const Snippet&, const Snippet&) = default;

    // The JSON element: keys as named; "text" only when not sensitive.
    QJsonValue toJson() const;
    static Snippet decode(const support::Decoder& decoder);
};

// The moment 00:00:00 UTC on 1 January 2001, which a missing creation date reads as.
QDateTime snippetReferenceDate();

// Trims white space and line breaks (Unicode separators, U+0009 to U+000D, U+0085) at both ends.
QString trimmedText(const QString& text);

} // namespace vl::snippets
