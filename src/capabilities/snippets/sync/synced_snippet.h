#pragma once

// A snippet as one record of the "snippets" collection carries it: an object of its fields with
// its full text (a sensitive snippet's text too, inside the sealed content), dates as
// millisecond internet date-times, and every field of a later build kept as it came. The ledger
// stands for a snippet by its signature: a digest of its own fields, its keyword and its last use.
#include "capabilities/snippets/model/snippet.h"
#include "core/sync/sync_value.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace vl::snippets {

struct SyncedSnippet {
    Snippet snippet;
    // The full text, also of a sensitive snippet (whose own `text` is empty).
    QString text;

    friend bool operator==(const SyncedSnippet&, const SyncedSnippet&) = default;

    // The snippet id of a record id: only the lower-case hyphenated form is accepted.
    static std::optional<QUuid> snippetID(const QString& recordID);
    static QString recordID(const QUuid& id);
    // None when the content is not a snippet.
    static std::optional<SyncedSnippet> read(const QUuid& id, const sync::SyncValue& content);
    static sync::SyncValue::Object fields(const Snippet& snippet, const QString& text);
    static sync::SyncValue value(const Snippet& snippet, const QString& fullText);
    static sync::SyncValue signature(const Snippet& snippet);
    // "2024-05-06T07:08:09.123Z"
    static QString dateText(const QDateTime& date);
    static std::optional<QDateTime> date(const sync::SyncValue& value);
};

} // namespace vl::snippets
