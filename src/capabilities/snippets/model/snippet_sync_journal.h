#pragma once

// What the sync service needs to know of local changes to the snippet library: the ids changed
// and deleted since the last sync, the digest of the library it last saw, and whether the next
// sync must reconcile the whole library.
#include "capabilities/snippets/model/snippet.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>
#include <set>
#include <vector>

namespace vl::platform {
class UserDefaults;
}

namespace vl::snippets {

struct SnippetSyncPending {
    std::set<QUuid> changed;
    std::set<QUuid> deleted;
    friend bool operator==(const SnippetSyncPending&, const SnippetSyncPending&) = default;
};

struct SnippetSyncJournal {
    static QString defaultsKey() { return QStringLiteral("snippets.syncJournal"); }

    std::optional<QString> digest;
    SnippetSyncPending pending;
    bool startsOver = false;

    friend bool operator==(const SnippetSyncJournal&, const SnippetSyncJournal&) = default;

    QByteArray toJsonBytes() const;
    // An empty journal for missing or undecodable data.
    static SnippetSyncJournal fromJsonBytes(const QByteArray& bytes);
    static SnippetSyncJournal load(platform::UserDefaults* defaults);

    // Records the ids added or changed, and those that disappeared, between the two libraries.
    void noteChanges(const std::vector<Snippet>& before, const std::vector<Snippet>& after);
    // The hexadecimal SHA-256 of the list's JSON with sorted keys.
    static QString digestOf(const std::vector<Snippet>& snippets);
};

} // namespace vl::snippets
