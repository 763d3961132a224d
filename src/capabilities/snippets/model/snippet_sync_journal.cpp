#include "capabilities/snippets/model/snippet_sync_journal.h"

#include "platform/user_defaults.h"
#include "support/coding.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

#include <map>

namespace vl::snippets {

namespace {

QJsonArray idArray(const std::set<QUuid>& ids)
{
    QJsonArray array;
    for (const QUuid& id : ids)
        array.append(support::uuidText(id));
    return array;
}

std::set<QUuid> idSet(const support::Decoder& decoder)
{
    std::set<QUuid> ids;
    for (const support::Decoder& entry : decoder.elements())
        ids.insert(entry.uuid());
    return ids;
}

} // namespace

QByteArray SnippetSyncJournal::toJsonBytes() const
{
    QJsonObject pendingObject{{QStringLiteral("changed"), idArray(pending.changed)},
                              {QStringLiteral("deleted"), idArray(pending.deleted)}};
    QJsonObject object{{QStringLiteral("pending"), pendingObject}, {QStringLiteral("startsOver"), startsOver}};
    if (digest)
        object.insert(QStringLiteral("digest"), *digest);
    return support::toJsonBytes(object);
}

SnippetSyncJournal SnippetSyncJournal::fromJsonBytes(const QByteArray& bytes)
{
    try {
        const support::Decoder decoder(support::parseJson(bytes));
        SnippetSyncJournal journal;
        if (auto digest = decoder.optionalMember(QStringLiteral("digest")))
            journal.digest = digest->string();
        const support::Decoder pending = decoder.member(QStringLiteral("pending"));
        journal.pending.changed = idSet(pending.member(QStringLiteral("changed")));
        journal.pending.deleted = idSet(pending.member(QStringLiteral("deleted")));
        journal.startsOver = decoder.member(QStringLiteral("startsOver")).boolean();
        return journal;
    } catch (const std::exception&) {
        return {};
    }
}

SnippetSyncJournal SnippetSyncJournal::load(platform::UserDefaults* defaults)
{
    if (!defaults)
        return {};
    const std::optional<QByteArray> data = defaults->data(defaultsKey());
    return data ? fromJsonBytes(*data) : SnippetSyncJournal{};
}

void SnippetSyncJournal::noteChanges(const std::vector<Snippet>& before, const std::vector<Snippet>& after)
{
    std::map<QUuid, const Snippet*> old;
    for (const Snippet& snippet : before)
        old.emplace(snippet.id, &snippet);
    std::set<QUuid> present;
    for (const Snippet& snippet : after) {
        present.insert(snippet.id);
        const auto found = old.find(snippet.id);
        if (found == old.end() || !(*found->second == snippet)) {
            pending.changed.insert(snippet.id);
            pending.deleted.erase(snippet.id);
        }
    }
    for (const auto& [id, snippet] : old)
        if (!present.contains(id)) {
            pending.deleted.insert(id);
            pending.changed.erase(id);
        }
}

QString SnippetSyncJournal::digestOf(const std::vector<Snippet>& snippets)
{
    const QByteArray json = support::toJsonBytes(support::encode(snippets));
    return QString::fromLatin1(QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex());
}

} // namespace vl::snippets
