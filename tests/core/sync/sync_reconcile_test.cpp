#include "core/sync/sync_reconcile.h"

#include <gtest/gtest.h>

using namespace vl::sync;

namespace {

const QString kCollection = QStringLiteral("settings");

SyncValue n(double d) { return SyncValue::number(d); }

SyncRecord rec(const QString& id, qint64 version, SyncValue content, bool deleted = false)
{
    return SyncRecord(kCollection, id, version, deleted, QStringLiteral("dev"), std::move(content), QByteArray("sf") + id.toUtf8());
}

bool all(const QString&) { return true; }

struct IncomingCase {
    const char* name;
    std::vector<SyncRecord> records;
    std::map<QString, SyncValue> current;
    SyncLedger ledger;
    bool joining = false;
    bool removes = false;
    std::map<QString, SyncValue> writes;
    std::map<QString, qint64> versions; // ledger versions afterwards
};

} // namespace

TEST(SyncReconcileTest, IncomingTable)
{
    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    const std::vector<IncomingCase> cases = {
        {"same version ignored", {rec(a, 3, n(9))}, {{a, n(1)}}, {{a, {3, n(1), {}}}}, false, false, {}, {{a, 3}}},
        {"unchanged local takes cloud", {rec(a, 5, n(2))}, {{a, n(1)}}, {{a, {4, n(1), {}}}}, false, false, {{a, n(2)}}, {{a, 5}}},
        {"local edit survives", {rec(a, 5, n(2))}, {{a, n(3)}}, {{a, {4, n(1), {}}}}, false, false, {}, {{a, 5}}},
        {"joining overwrites edit", {rec(a, 5, n(2))}, {{a, n(3)}}, {{a, {4, n(1), {}}}}, true, false, {{a, n(2)}}, {{a, 5}}},
        {"unknown item takes cloud", {rec(a, 1, n(2))}, {{a, n(3)}}, {}, false, false, {{a, n(2)}}, {{a, 1}}},
        {"unknown item, no local", {rec(a, 1, n(2))}, {}, {}, false, false, {{a, n(2)}}, {{a, 1}}},
        {"deletion removes unchanged", {rec(a, 2, {}, true)}, {{a, n(1)}}, {{a, {1, n(1), {}}}}, false, false, {{a, SyncValue()}}, {{a, 2}}},
        {"deletion of absent", {rec(a, 2, {}, true)}, {}, {{a, {1, SyncValue(), {}}}}, false, false, {}, {{a, 2}}},
        {"equal content advances only", {rec(a, 7, n(1))}, {{a, n(1)}}, {}, false, false, {}, {{a, 7}}},
        {"older second record", {rec(a, 3, n(2)), rec(a, 2, n(5))}, {{a, n(1)}}, {{a, {1, n(1), {}}}}, false, false, {{a, n(2)}}, {{a, 3}}},
        {"newer second record", {rec(a, 2, n(2)), rec(a, 3, n(5))}, {{a, n(1)}}, {{a, {1, n(1), {}}}}, false, false, {{a, n(5)}}, {{a, 3}}},
        {"joining removes unsynced", {rec(a, 1, n(1))}, {{a, n(1)}, {b, n(4)}}, {}, true, true, {{b, SyncValue()}}, {{a, 1}}},
        {"joining keeps unsynced", {rec(a, 1, n(1))}, {{a, n(1)}, {b, n(4)}}, {}, true, false, {}, {{a, 1}}},
    };
    for (const IncomingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SyncIncoming result = SyncReconcile::incoming(c.records, c.current, c.ledger, all, c.joining, c.removes);
        EXPECT_EQ(result.writes, c.writes);
        std::map<QString, qint64> versions;
        for (const auto& [id, entry] : result.ledger)
            versions[id] = entry.version;
        EXPECT_EQ(versions, c.versions);
    }
}

TEST(SyncReconcileTest, IncomingLedgerTakesTheRecordAndSkipsForeignIds)
{
    const QString a = QStringLiteral("a");
    const SyncIncoming edited =
        SyncReconcile::incoming({rec(a, 5, n(2))}, {{a, n(3)}}, {{a, {4, n(1), {}}}}, all, false, false);
    EXPECT_EQ(edited.ledger.at(a), (SyncLedgerEntry{5, n(2), QByteArray("sfa")}));

    const auto onlyA = [](const QString& id) { return id == QStringLiteral("a"); };
    const SyncIncoming foreign = SyncReconcile::incoming({rec(QStringLiteral("z"), 1, n(1))}, {{QStringLiteral("y"), n(1)}},
                                                         {}, onlyA, true, true);
    EXPECT_TRUE(foreign.writes.empty());
    EXPECT_TRUE(foreign.ledger.empty());
}

TEST(SyncReconcileTest, OutgoingTable)
{
    const QString a = QStringLiteral("a");
    struct Case {
        const char* name;
        std::map<QString, SyncValue> current;
        SyncLedger ledger;
        std::map<QString, SyncValue> tooLarge;
        std::vector<SyncChange> expected;
    };
    const std::vector<Case> cases = {
        {"equal to ledger", {{a, n(1)}}, {{a, {2, n(1), {}}}}, {}, {}},
        {"removed locally", {}, {{a, {4, SyncValue::string(QStringLiteral("s")), {}}}}, {}, {SyncChange(kCollection, a, 4, true, {})}},
        {"removed, ledger null", {}, {{a, {4, SyncValue(), {}}}}, {}, {}},
        {"version 0 entry", {{a, n(1)}}, {{a, {0, n(1), {}}}}, {}, {SyncChange(kCollection, a, 0, false, n(1))}},
        {"local null is not a deletion", {{a, SyncValue()}}, {{a, {3, n(1), {}}}}, {}, {SyncChange(kCollection, a, 3, false, {})}},
        {"too large unchanged", {{a, n(9)}}, {{a, {2, n(1), {}}}}, {{a, n(9)}}, {}},
        {"too large then changed", {{a, n(10)}}, {{a, {2, n(1), {}}}}, {{a, n(9)}}, {SyncChange(kCollection, a, 2, false, n(10))}},
        {"new item", {{a, n(1)}}, {}, {}, {SyncChange(kCollection, a, 0, false, n(1))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SyncReconcile::outgoing(kCollection, c.current, c.ledger, c.tooLarge, all), c.expected);
    }
    const auto sorted = SyncReconcile::outgoing(
        kCollection, {{QStringLiteral("b"), n(1)}, {QStringLiteral("c"), n(1)}},
        {{QStringLiteral("a"), {1, n(3), {}}}}, {}, all);
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].id, QStringLiteral("a"));
    EXPECT_EQ(sorted[1].id, QStringLiteral("b"));
    EXPECT_EQ(sorted[2].id, QStringLiteral("c"));
}

TEST(SyncReconcileTest, PushedFoldsResultsIntoTheState)
{
    const QString a = QStringLiteral("a");
    const std::vector<SyncChange> changes = {SyncChange(kCollection, a, 6, false, n(5))};
    const auto ledgerValue = [](const SyncChange& c) { return SyncValue::array({c.content}); };
    using Status = SyncPushResult::Status;

    SyncState state;
    state.ledgers[kCollection][a] = SyncLedgerEntry{6, n(1), QByteArray("old")};
    state.tooLarge[kCollection][a] = n(4);

    SyncState untouched = state;
    SyncReconcile::pushed({{kCollection, QStringLiteral("other"), Status::ok, 1, {}, {}}}, changes, untouched, ledgerValue);
    EXPECT_EQ(untouched, state);
    SyncReconcile::pushed({{kCollection, a, Status::ok, std::nullopt, {}, {}}}, changes, untouched, ledgerValue);
    EXPECT_EQ(untouched, state);

    SyncState ok = state;
    SyncReconcile::pushed({{kCollection, a, Status::ok, 7, QByteArray("new"), {}}}, changes, ok, ledgerValue);
    EXPECT_EQ(ok.ledgers[kCollection][a], (SyncLedgerEntry{7, SyncValue::array({n(5)}), QByteArray("new")}));
    EXPECT_TRUE(ok.tooLarge.contains(kCollection));
    EXPECT_TRUE(ok.tooLarge[kCollection].empty());

    SyncState tooLarge = state;
    SyncReconcile::pushed({{kCollection, a, Status::tooLarge, {}, {}, {}}}, changes, tooLarge, ledgerValue);
    EXPECT_EQ(tooLarge.tooLarge[kCollection][a], SyncValue::array({n(5)}));
    EXPECT_EQ(tooLarge.ledgers, state.ledgers);

    SyncState conflict = state;
    const SyncRecord server(kCollection, a, 9, false, {}, n(8), QByteArray("server"));
    SyncReconcile::pushed({{kCollection, a, Status::conflict, {}, {}, server}}, changes, conflict, ledgerValue);
    EXPECT_EQ(conflict.ledgers[kCollection][a], (SyncLedgerEntry{6, n(1), QByteArray("server")}));

    SyncState noEntry;
    SyncReconcile::pushed({{kCollection, a, Status::conflict, {}, {}, server}}, changes, noEntry, ledgerValue);
    EXPECT_TRUE(noEntry.ledgers.empty());
}

TEST(SyncReconcileTest, PushedTakesTheFirstChangeOfTheSameItemOnly)
{
    const QString a = QStringLiteral("a");
    const QString elsewhere = QStringLiteral("elsewhere");
    // The same id in another collection is another item; of two changes of one item the first counts.
    const std::vector<SyncChange> changes = {SyncChange(elsewhere, a, 0, false, n(1)), SyncChange(kCollection, a, 0, false, n(2)),
                                             SyncChange(kCollection, a, 0, false, n(3))};
    SyncState state;
    SyncReconcile::pushed({{kCollection, a, SyncPushResult::Status::ok, 1, {}, {}}}, changes, state,
                          [](const SyncChange& c) { return c.content; });
    EXPECT_EQ(state.ledgers[kCollection][a].value, n(2));
    EXPECT_FALSE(state.ledgers.contains(elsewhere));
}

TEST(SyncReconcileTest, MergedListKeepsWhatThisComputerCannotShow)
{
    const auto known = [](const QString& s) { return s == QStringLiteral("a") || s == QStringLiteral("b"); };
    const auto knownB = [](const QString& s) { return s == QStringLiteral("b"); };
    struct Case {
        QStringList local, synced;
        std::function<bool(const QString&)> representable;
        QStringList expected;
    };
    const auto L = [](std::initializer_list<const char*> items) {
        QStringList list;
        for (const char* item : items)
            list.append(QString::fromUtf8(item));
        return list;
    };
    const std::vector<Case> cases = {
        {L({"a", "b"}), L({"a", "x", "b"}), known, L({"a", "x", "b"})},
        {L({"b"}), L({"x", "a", "b"}), knownB, L({"x", "a", "b"})},
        {L({}), L({"x"}), known, L({"x"})},
        {L({"a"}), L({"a", "b"}), known, L({"a"})},
        {L({"a", "x"}), L({"x", "a"}), known, L({"a", "x"})},
        {L({"b", "a"}), L({"a", "x", "b"}), known, L({"b", "a", "x"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.synced.join(u',').toStdString());
        EXPECT_EQ(SyncReconcile::mergedList(c.local, c.synced, c.representable), c.expected);
    }
}
