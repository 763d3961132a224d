#pragma once

// Merges one batch of "snippets" records into the library, record by record: the cloud's version
// or this computer's wins, both are kept when both sides edited the same snippet (this computer's
// as a copy named "… (from <computer>)"), the ledger follows the records' versions, never-synced
// local duplicates of received snippets go, and clashing keywords are settled. A computation on
// values; local full texts are read through the given function, whose failure aborts the merge.
#include "capabilities/snippets/model/snippet.h"
#include "capabilities/snippets/model/snippet_sync_journal.h"
#include "core/sync/sync_record.h"
#include "core/sync/sync_state.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace vl::snippets {

struct SnippetSyncMerge {
    struct Result {
        std::vector<Snippet> snippets;
        // Full texts of sensitive snippets taken from records (and of sensitive conflict copies).
        std::map<QUuid, QString> texts;
        sync::SyncLedger ledger;
        std::set<QUuid> changed;
        std::set<QUuid> deleted;
    };

    sync::SyncLedger ledger;
    SnippetSyncPending pending;
    QString thisMac;
    QDateTime now;
    // The full text of a local snippet; throws when the secret store fails.
    std::function<std::optional<QString>(const Snippet&)> text;
    // A new id for a conflict copy.
    std::function<QUuid()> makeID = [] { return QUuid::createUuid(); };

    // Throws what `text` throws.
    Result merge(const std::vector<sync::SyncRecord>& records, const std::vector<Snippet>& current) const;

    static std::optional<QDateTime> latestUse(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b);
};

} // namespace vl::snippets
