#include "capabilities/snippets/sync/snippet_sync_merge.h"

#include "capabilities/snippets/sync/synced_snippet.h"

#include <gtest/gtest.h>

#include <stdexcept>

using vl::snippets::Snippet;
using vl::snippets::SnippetSyncMerge;
using vl::snippets::SnippetSyncPending;
using vl::snippets::SyncedSnippet;
using vl::sync::SyncLedger;
using vl::sync::SyncLedgerEntry;
using vl::sync::SyncRecord;
using vl::sync::SyncValue;

namespace {

// Ids by one hexadecimal letter: 'a' is aaaaaaaa-0000-4000-8000-000000000000.
QUuid mergeID(char letter)
{
    return QUuid::fromString(QStringLiteral("%1-0000-4000-8000-000000000000").arg(QString(8, QChar(letter))));
}

QDateTime mergeAt(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(1700000000 + seconds, Qt::UTC); }

Snippet item(char letter, const QString& name, const QString& text, std::optional<QString> keyword = std::nullopt,
             qint64 updated = 0, std::optional<qint64> used = std::nullopt)
{
    Snippet snippet;
    snippet.id = mergeID(letter);
    snippet.name = name;
    snippet.text = text;
    snippet.keyword = std::move(keyword);
    snippet.createdAt = mergeAt(0);
    snippet.updatedAt = mergeAt(updated);
    if (used)
        snippet.lastUsedAt = mergeAt(*used);
    return snippet;
}

Snippet secret(Snippet snippet)
{
    snippet.isSensitive = true;
    snippet.text.clear();
    return snippet;
}

SyncRecord received(const Snippet& snippet, qint64 version, const QString& fullText = {})
{
    return SyncRecord(QStringLiteral("snippets"), SyncedSnippet::recordID(snippet.id), version, false,
                      QStringLiteral("desk"), SyncedSnippet::value(snippet, snippet.isSensitive ? fullText : snippet.text),
                      std::nullopt);
}

SyncRecord removal(char letter, qint64 version)
{
    return SyncRecord(QStringLiteral("snippets"), SyncedSnippet::recordID(mergeID(letter)), version, true,
                      QStringLiteral("desk"), SyncValue(), std::nullopt);
}

std::pair<QString, SyncLedgerEntry> synced(const Snippet& snippet, qint64 version)
{
    return {SyncedSnippet::recordID(snippet.id), SyncLedgerEntry{version, SyncedSnippet::signature(snippet), {}}};
}

std::set<QUuid> ids(const std::string& letters)
{
    std::set<QUuid> set;
    for (char letter : letters)
        set.insert(mergeID(letter));
    return set;
}

// One line per snippet: name | text | keyword | lost keyword | last use (seconds) | the copy mark.
std::vector<QString> lines(const std::vector<Snippet>& snippets)
{
    std::vector<QString> out;
    for (const Snippet& s : snippets)
        out.push_back(QStringLiteral("%1|%2|%3|%4|%5%6")
                          .arg(s.name, s.text, s.keyword.value_or(QStringLiteral("-")),
                               s.lostKeyword.value_or(QStringLiteral("-")),
                               s.lastUsedAt ? QString::number(s.lastUsedAt->toSecsSinceEpoch() - 1700000000)
                                            : QStringLiteral("-"),
                               s.id == mergeID('f') ? QStringLiteral("|copy") : QString()));
    return out;
}

struct MergeCase {
    const char* title;
    std::vector<Snippet> local;
    SnippetSyncPending pending;
    SyncLedger ledger;
    std::vector<SyncRecord> records;
    std::vector<QString> expected;
    std::set<QUuid> changed;
    std::set<QUuid> deleted;
};

const Snippet base = item('a', QStringLiteral("Sign-off"), QStringLiteral("Regards"), QStringLiteral(";sig"));
Snippet edited(const QString& text, qint64 updated, std::optional<qint64> used = std::nullopt)
{
    Snippet s = base;
    s.text = text;
    s.updatedAt = mergeAt(updated);
    if (used)
        s.lastUsedAt = mergeAt(*used);
    return s;
}
Snippet usedAt(Snippet s, qint64 used)
{
    s.lastUsedAt = mergeAt(used);
    return s;
}

std::vector<MergeCase> mergeCases()
{
    return {
        {"cloud edit taken when nothing changed here", {base}, {}, {synced(base, 1)},
         {received(edited(QStringLiteral("Cheers"), 5), 2)}, {"Sign-off|Cheers|;sig|-|-"}, {}, {}},
        {"record not newer than the ledger is skipped", {base}, {}, {synced(base, 2)},
         {received(edited(QStringLiteral("Cheers"), 5), 2)}, {"Sign-off|Regards|;sig|-|-"}, {}, {}},
        {"second record of an id with a lower version is skipped", {base}, {}, {synced(base, 1)},
         {received(edited(QStringLiteral("Cheers"), 5), 3), received(edited(QStringLiteral("Bye"), 6), 2)},
         {"Sign-off|Cheers|;sig|-|-"}, {}, {}},
        {"both edited: theirs in place, mine as a copy from this computer",
         {edited(QStringLiteral("Mine"), 7), item('b', QStringLiteral("Other"), QStringLiteral("x"))},
         {ids("a"), {}}, {synced(base, 1)}, {received(edited(QStringLiteral("Theirs"), 5), 2)},
         {"Sign-off|Theirs|;sig|-|-", "Other|x|-|-|-", "Sign-off (from Laptop)|Mine|-|-|-|copy"}, {}, {}},
        {"both edited to the same content: no copy", {edited(QStringLiteral("Same"), 7)}, {ids("a"), {}},
         {synced(base, 1)}, {received(edited(QStringLiteral("Same"), 5), 2)}, {"Sign-off|Same|;sig|-|-"}, {}, {}},
        {"deleted in the cloud while edited here: stays and is sent again", {edited(QStringLiteral("Mine"), 7)},
         {ids("a"), {}}, {synced(base, 1)}, {removal('a', 2)}, {"Sign-off|Mine|;sig|-|-"}, ids("a"), {}},
        {"deleted in the cloud, unchanged here: removed", {base}, {}, {synced(base, 1)}, {removal('a', 2)}, {}, {},
         {}},
        {"never synced, not changed: a deletion record leaves it, unsent", {base}, {}, {}, {removal('a', 1)},
         {"Sign-off|Regards|;sig|-|-"}, {}, {}},
        {"deleted here, only used in the cloud: stays deleted", {}, {{}, ids("a")}, {synced(base, 1)},
         {received(usedAt(base, 9), 2)}, {}, {}, ids("a")},
        {"deleted here, edited in the cloud: comes back", {}, {{}, ids("a")}, {synced(base, 1)},
         {received(edited(QStringLiteral("Cheers"), 5), 2)}, {"Sign-off|Cheers|;sig|-|-"}, {}, {}},
        {"only used here, edited in the cloud: theirs with my later use, sent back",
         {usedAt(base, 9)}, {ids("a"), {}}, {synced(base, 1)}, {received(edited(QStringLiteral("Cheers"), 5, 3), 2)},
         {"Sign-off|Cheers|;sig|-|9"}, ids("a"), {}},
        {"only used here, cloud's use later: theirs as it came", {usedAt(base, 2)}, {ids("a"), {}},
         {synced(base, 1)}, {received(edited(QStringLiteral("Cheers"), 5, 8), 2)}, {"Sign-off|Cheers|;sig|-|8"}, {},
         {}},
        {"edited here only: kept, the cloud's later use joins", {edited(QStringLiteral("Mine"), 7, 1)},
         {ids("a"), {}}, {synced(base, 1)}, {received(usedAt(base, 4), 2)}, {"Sign-off|Mine|;sig|-|4"}, ids("a"), {}},
        {"same snippet made on two computers: only the received one, with the later use",
         {item('c', QStringLiteral("Greeting"), QStringLiteral("Hello"), QStringLiteral(";hi"), 0, 9)}, {ids("c"), {}},
         {}, {received(item('d', QStringLiteral("Greeting"), QStringLiteral("Hello"), QStringLiteral(";HI"), 0, 1), 1)},
         {"Greeting|Hello|;HI|-|9"}, ids("d"), {}},
        {"keyword known to the cloud beats one arriving in the batch", {base}, {}, {synced(base, 1)},
         {received(item('b', QStringLiteral("Signature"), QStringLiteral("J."), QStringLiteral(";SIG")), 1)},
         {"Sign-off|Regards|;sig|-|-", "Signature|J.|-|;SIG|-"}, ids("b"), {}},
        {"keyword set here and not yet synced loses to the received one",
         {item('0', QStringLiteral("Mine"), QStringLiteral("m"), QStringLiteral(";k"))}, {ids("0"), {}}, {},
         {received(item('e', QStringLiteral("Theirs"), QStringLiteral("t"), QStringLiteral(";K")), 1)},
         {"Mine|m|-|;k|-", "Theirs|t|;K|-|-"}, ids("0"), {}},
        {"unsynced keywords differing in case: the smaller id keeps it",
         {item('b', QStringLiteral("B"), QStringLiteral("b"), QStringLiteral(";Key")),
          item('a', QStringLiteral("A"), QStringLiteral("a"), QStringLiteral(";kEY"))},
         {}, {}, {}, {"B|b|-|;Key|-", "A|a|;kEY|-|-"}, ids("b"), {}},
        {"record with a foreign id or no snippet content is ignored", {base}, {}, {synced(base, 1)},
         {SyncRecord(QStringLiteral("snippets"), QStringLiteral("AAAAAAAA-0000-4000-8000-000000000000"), 5, true, {},
                     {}, std::nullopt),
          SyncRecord(QStringLiteral("snippets"), SyncedSnippet::recordID(base.id), 5, false, {},
                     SyncValue::object({{QStringLiteral("name"), SyncValue::string(QStringLiteral("x"))}}),
                     std::nullopt)},
         {"Sign-off|Regards|;sig|-|-"}, {}, {}},
    };
}

class SnippetMergeTable : public ::testing::TestWithParam<MergeCase> {};

SnippetSyncMerge mergeFor(const MergeCase& c, std::map<QUuid, QString> secrets = {})
{
    SnippetSyncMerge merge;
    merge.ledger = c.ledger;
    merge.pending = c.pending;
    merge.thisMac = QStringLiteral("Laptop");
    merge.now = mergeAt(100);
    merge.text = [secrets](const Snippet& s) -> std::optional<QString> {
        if (!s.isSensitive)
            return s.text;
        const auto found = secrets.find(s.id);
        return found == secrets.end() ? std::nullopt : std::optional<QString>(found->second);
    };
    merge.makeID = [] { return mergeID('f'); };
    return merge;
}

} // namespace

TEST_P(SnippetMergeTable, MergesAsExpected)
{
    const MergeCase& c = GetParam();
    SCOPED_TRACE(c.title);
    const SnippetSyncMerge::Result result = mergeFor(c).merge(c.records, c.local);
    EXPECT_EQ(lines(result.snippets), c.expected);
    EXPECT_EQ(result.changed, c.changed);
    EXPECT_EQ(result.deleted, c.deleted);
    EXPECT_TRUE(result.texts.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SnippetMergeTable, ::testing::ValuesIn(mergeCases()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(SnippetMergeTest, LedgerFollowsRecordsWhateverTheDecision)
{
    const MergeCase c{"", {edited(QStringLiteral("Mine"), 7)}, {ids("a"), {}}, {synced(base, 1)}, {removal('a', 4)},
                      {}, {}, {}};
    const auto result = mergeFor(c).merge(c.records, c.local);
    const auto entry = result.ledger.at(SyncedSnippet::recordID(base.id));
    EXPECT_EQ(entry.version, 4);
    EXPECT_TRUE(entry.value.isNull());
}

TEST(SnippetMergeTest, SensitiveConflictCopyKeepsItsTextOutOfTheList)
{
    const Snippet mine = secret(edited({}, 7));
    const Snippet theirs = secret(edited({}, 5));
    const MergeCase c{"", {mine}, {ids("a"), {}}, {synced(secret(base), 1)}, {received(theirs, 2, QStringLiteral("new pin"))},
                      {}, {}, {}};
    const auto result = mergeFor(c, {{mine.id, QStringLiteral("old pin")}}).merge(c.records, c.local);
    EXPECT_EQ(lines(result.snippets),
              (std::vector<QString>{"Sign-off||;sig|-|-", "Sign-off (from Laptop)||-|-|-|copy"}));
    EXPECT_TRUE(result.snippets[1].isSensitive);
    EXPECT_EQ(result.snippets[1].createdAt, mergeAt(100));
    EXPECT_EQ(result.texts, (std::map<QUuid, QString>{{mine.id, QStringLiteral("new pin")},
                                                      {mergeID('f'), QStringLiteral("old pin")}}));
}

TEST(SnippetMergeTest, FailingSecretStoreAbortsTheMerge)
{
    const Snippet mine = secret(edited({}, 7));
    const MergeCase c{"", {mine}, {ids("a"), {}}, {synced(secret(base), 1)},
                      {received(secret(edited({}, 5)), 2, QStringLiteral("new pin"))}, {}, {}, {}};
    SnippetSyncMerge merge = mergeFor(c);
    merge.text = [](const Snippet&) -> std::optional<QString> { throw std::runtime_error("keyring"); };
    EXPECT_THROW(merge.merge(c.records, c.local), std::runtime_error);
}
