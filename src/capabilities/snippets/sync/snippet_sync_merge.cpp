#include "capabilities/snippets/sync/snippet_sync_merge.h"

#include "capabilities/snippets/sync/synced_snippet.h"

#include <algorithm>
#include <limits>

namespace vl::snippets {

namespace {

using sync::SyncLedgerEntry;
using sync::SyncValue;

std::optional<QString> editOf(const SyncValue& value)
{
    const SyncValue::Object* object = value.asObject();
    if (!object || object->empty())
        return std::nullopt;
    const auto edit = object->find(QStringLiteral("edit"));
    if (edit == object->end())
        return std::nullopt;
    // Any value stands as an edit; compare its JSON text.
    try {
        return QString::fromUtf8(edit->second.toJsonBytes());
    } catch (const std::exception&) {
        return QString();
    }
}

bool editsDiffer(const SyncValue& a, const SyncValue& b) { return editOf(a) != editOf(b); }

Snippet* firstWithID(std::vector<Snippet>& snippets, const QUuid& id)
{
    const auto found = std::find_if(snippets.begin(), snippets.end(), [&](const Snippet& s) { return s.id == id; });
    return found == snippets.end() ? nullptr : &*found;
}

void putInPlace(std::vector<Snippet>& snippets, const Snippet& snippet)
{
    if (Snippet* existing = firstWithID(snippets, snippet.id))
        *existing = snippet;
    else
        snippets.push_back(snippet);
}

bool keywordsEqualIgnoringCase(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->compare(*b, Qt::CaseInsensitive) == 0;
}

struct MergeRun {
    const SnippetSyncMerge& merge;
    SnippetSyncMerge::Result result;
    std::map<QString, qint64> seen;
    std::vector<QUuid> received;

    void take(const SyncedSnippet& incoming, const std::optional<QDateTime>& lastUse)
    {
        Snippet snippet = incoming.snippet;
        snippet.lastUsedAt = lastUse;
        putInPlace(result.snippets, snippet);
        if (snippet.isSensitive)
            result.texts[snippet.id] = incoming.text;
        else
            result.texts.erase(snippet.id);
        result.changed.erase(snippet.id);
        result.deleted.erase(snippet.id);
        if (snippet != incoming.snippet)
            result.changed.insert(snippet.id);
    }

    bool sameContent(const Snippet& local, const SyncedSnippet& incoming) const
    {
        if (local.name != incoming.snippet.name || local.keyword != incoming.snippet.keyword
            || local.isSensitive != incoming.snippet.isSensitive)
            return false;
        const std::optional<QString> text = merge.text(local);
        return text && *text == incoming.text;
    }

    void addConflictCopy(const Snippet& local)
    {
        const std::optional<QString> text = merge.text(local);
        if (!text)
            return;
        Snippet copy;
        copy.id = merge.makeID();
        copy.name = local.name + QStringLiteral(" (from ") + merge.thisMac + u')';
        copy.text = local.isSensitive ? QString() : *text;
        copy.isSensitive = local.isSensitive;
        copy.createdAt = merge.now;
        copy.updatedAt = merge.now;
        copy.lastUsedAt = local.lastUsedAt;
        copy.laterFields = local.laterFields;
        result.snippets.push_back(copy);
        if (copy.isSensitive)
            result.texts[copy.id] = *text;
    }

    // True when the received snippet was written into the list.
    bool mergeRecord(const QUuid& id, const std::optional<SyncedSnippet>& incoming,
                     const std::optional<SyncLedgerEntry>& old, const SyncValue& newValue)
    {
        const Snippet* found = firstWithID(result.snippets, id);
        const std::optional<Snippet> local = found ? std::optional<Snippet>(*found) : std::nullopt;
        const SyncValue localValue = local ? SyncedSnippet::signature(*local) : SyncValue();

        bool localPending = false;
        bool localEdited = false;
        if (!local) {
            localPending = old && !old->value.isNull() && result.deleted.contains(id);
        } else if (old) {
            localPending = old->value != localValue && result.changed.contains(id);
            localEdited = editsDiffer(localValue, old->value);
        } else {
            localPending = true;
            localEdited = incoming ? (result.changed.contains(id) || local->updatedAt > incoming->snippet.updatedAt)
                                   : true;
        }
        const bool receivedEdited = !incoming ? false : (!old ? true : editsDiffer(newValue, old->value));

        if (!local) {
            if (!incoming)
                return false;
            if (receivedEdited || !localPending) {
                take(*incoming, incoming->snippet.lastUsedAt);
                return true;
            }
            return false;
        }
        if (!incoming) {
            if (localPending && localEdited)
                return false;
            std::erase_if(result.snippets, [&](const Snippet& s) { return s.id == id; });
            result.texts.erase(id);
            result.changed.erase(id);
            return false;
        }
        if (!localPending) {
            take(*incoming, incoming->snippet.lastUsedAt);
            return true;
        }
        if (localEdited && !receivedEdited) {
            Snippet kept = *local;
            kept.lastUsedAt = SnippetSyncMerge::latestUse(local->lastUsedAt, incoming->snippet.lastUsedAt);
            kept.laterFields = incoming->snippet.laterFields;
            putInPlace(result.snippets, kept);
            return false;
        }
        take(*incoming, SnippetSyncMerge::latestUse(local->lastUsedAt, incoming->snippet.lastUsedAt));
        if (localEdited && !sameContent(*local, *incoming))
            addConflictCopy(*local);
        return true;
    }

    void records(const std::vector<sync::SyncRecord>& records)
    {
        for (qint64 i = 0; i < qint64(records.size()); ++i) {
            const sync::SyncRecord& record = records[std::size_t(i)];
            const std::optional<QUuid> id = SyncedSnippet::snippetID(record.id);
            if (!id)
                continue;
            std::optional<SyncedSnippet> incoming;
            if (!record.deleted) {
                incoming = SyncedSnippet::read(*id, record.content);
                if (!incoming)
                    continue;
            }
            seen[record.id] = i;
            std::optional<SyncLedgerEntry> old;
            if (const auto entry = result.ledger.find(record.id); entry != result.ledger.end())
                old = entry->second;
            if (old && old->version >= record.version)
                continue;
            const SyncValue newValue = incoming ? SyncedSnippet::signature(incoming->snippet) : SyncValue();
            result.ledger[record.id] = SyncLedgerEntry{record.version, newValue, record.systemFields};
            if (mergeRecord(*id, incoming, old, newValue))
                received.push_back(*id);
        }
    }

    std::optional<QString> receivedText(const Snippet& snippet) const
    {
        if (const auto text = result.texts.find(snippet.id); text != result.texts.end())
            return text->second;
        return snippet.text;
    }

    void dropDuplicates(const std::vector<Snippet>& current)
    {
        for (const Snippet& neverSynced : current) {
            const QString key = SyncedSnippet::recordID(neverSynced.id);
            if (merge.ledger.contains(key) || seen.contains(key))
                continue;
            std::optional<QString> localText;
            bool textRead = false;
            for (Snippet& candidate : result.snippets) {
                if (std::find(received.begin(), received.end(), candidate.id) == received.end())
                    continue;
                if (candidate.name != neverSynced.name || candidate.isSensitive != neverSynced.isSensitive
                    || !keywordsEqualIgnoringCase(candidate.keyword, neverSynced.keyword))
                    continue;
                if (!textRead) {
                    localText = merge.text(neverSynced);
                    textRead = true;
                }
                if (!localText || *localText != receivedText(candidate))
                    continue;
                const Snippet before = candidate;
                candidate.lastUsedAt = SnippetSyncMerge::latestUse(neverSynced.lastUsedAt, candidate.lastUsedAt);
                if (candidate != before)
                    result.changed.insert(candidate.id);
                const QUuid dropped = neverSynced.id;
                std::erase_if(result.snippets, [&](const Snippet& s) { return s.id == dropped; });
                result.changed.erase(dropped);
                break;
            }
        }
    }

    qint64 keywordRank(const Snippet& snippet) const
    {
        const QString key = SyncedSnippet::recordID(snippet.id);
        const auto entry = result.ledger.find(key);
        if (entry != result.ledger.end() && entry->second.value.asObject()) {
            const SyncValue* keyword = entry->second.value.member(QStringLiteral("keyword"));
            const std::optional<QString> text = keyword ? keyword->asString() : std::nullopt;
            if (text && snippet.keyword && text->compare(*snippet.keyword, Qt::CaseInsensitive) == 0) {
                const auto position = seen.find(key);
                return position == seen.end() ? -1 : position->second;
            }
        }
        return std::numeric_limits<qint64>::max();
    }

    void settleKeywords()
    {
        std::map<QString, std::vector<std::size_t>> groups;
        for (std::size_t i = 0; i < result.snippets.size(); ++i)
            if (const auto& keyword = result.snippets[i].keyword)
                groups[keyword->toCaseFolded()].push_back(i);
        for (auto& [folded, members] : groups) {
            if (members.size() < 2)
                continue;
            std::vector<std::pair<std::pair<qint64, QString>, std::size_t>> ordered;
            for (std::size_t index : members) {
                const Snippet& snippet = result.snippets[index];
                ordered.push_back({{keywordRank(snippet), SyncedSnippet::recordID(snippet.id)}, index});
            }
            std::stable_sort(ordered.begin(), ordered.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (std::size_t k = 1; k < ordered.size(); ++k) {
                Snippet& loser = result.snippets[ordered[k].second];
                loser.lostKeyword = loser.keyword;
                loser.keyword.reset();
                result.changed.insert(loser.id);
            }
        }
    }
};

} // namespace

std::optional<QDateTime> SnippetSyncMerge::latestUse(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return *a < *b ? b : a;
}

SnippetSyncMerge::Result SnippetSyncMerge::merge(const std::vector<sync::SyncRecord>& records,
                                                 const std::vector<Snippet>& current) const
{
    MergeRun run{*this, Result{current, {}, ledger, pending.changed, pending.deleted}, {}, {}};
    run.records(records);
    run.dropDuplicates(current);
    run.settleKeywords();
    return std::move(run.result);
}

} // namespace vl::snippets
