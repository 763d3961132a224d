#pragma once

// The "snippets" collection: the snippet library as records of the sync engine. It compares
// snippets by their signatures, keeps its pending local changes in the library's journal, merges
// received records (SnippetSyncMerge) and carries sensitive texts only inside record contents;
// on this computer they stay in the keyring. Main thread only.
#include "capabilities/snippets/model/snippet.h"
#include "core/sync/sync_collection.h"

#include <QDateTime>
#include <QHash>
#include <QUuid>

#include <functional>
#include <unordered_map>
#include <optional>

namespace vl::snippets {

class SnippetStore;

class SnippetsSyncCollection final : public sync::SyncCollection {
public:
    struct Environment {
        // Not owned; must outlive the collection.
        SnippetStore* store = nullptr;
        // Whether the Snippets capability is on.
        std::function<bool()> isOn = [] { return true; };
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        // A new id for a conflict copy; tests replace it.
        std::function<QUuid()> makeID = [] { return QUuid::createUuid(); };
    };

    explicit SnippetsSyncCollection(Environment environment);

    QString name() const override { return QStringLiteral("snippets"); }
    QString title() const override { return QStringLiteral("Snippets"); }
    // The capability is on and the library writable.
    bool isOn() const override;
    QCoro::Task<Applied> apply(std::vector<sync::SyncRecord> records, sync::SyncLedger ledger, bool joining,
                               DeviceName deviceName) override;
    std::vector<sync::SyncChange> outgoing(const sync::SyncLedger& ledger,
                                           const std::map<QString, sync::SyncValue>& tooLarge) override;
    sync::SyncValue ledgerValue(const sync::SyncChange& change) const override;
    // Empty: every snippet is sent again to a new zone.
    sync::SyncLedger ledgerValues(const sync::SyncLedger&) const override { return {}; }
    bool takeStartOver() override;
    void observe(std::function<void()> onChange) override;

    // The synchronous core of apply(), once the computer's name is known.
    Applied applyNow(const std::vector<sync::SyncRecord>& records, const sync::SyncLedger& ledger);
    // This computer's name as the first apply of the process fetched it.
    const std::optional<QString>& macName() const { return m_macName; }

private:
    // The snippet's signature, made again only when the snippet differs from the one it was last
    // made for: hashing every snippet's text on every pass would cost more than the pass itself.
    sync::SyncValue signatureOf(const Snippet& snippet) const;

    Environment m_environment;
    std::optional<QString> m_macName;
    struct UuidHash {
        size_t operator()(const QUuid& id) const { return qHash(id); }
    };
    mutable std::unordered_map<QUuid, std::pair<Snippet, sync::SyncValue>, UuidHash> m_signatures;
};

} // namespace vl::snippets
