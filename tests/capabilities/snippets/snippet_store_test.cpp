// The snippet store over a real file in a temporary folder and an in-memory secret store that
// fails on request: every change, the rollback of the secret store when a later step fails, the
// library states and the import.
#include "capabilities/snippets/store/snippet_store.h"

#include "platform/user_defaults.h"
#include "support/coding.h"
#include "support/log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

using namespace vl::snippets;
using Kind = SnippetStoreError::Kind;

namespace {

class SnippetStoreTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    std::shared_ptr<InMemorySnippetSecretStore> secrets = std::make_shared<InMemorySnippetSecretStore>();
    QDateTime clock = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    int changes = 0;

    QString libraryFolder() const { return folder.filePath(QStringLiteral("snippets")); }
    QString path() const { return libraryFolder() + QStringLiteral("/snippets.json"); }

    std::unique_ptr<SnippetStore> makeStore()
    {
        vl::foundation::JSONFileStoreConfiguration configuration;
        configuration.path = path();
        configuration.name = QStringLiteral("snippets");
        configuration.copiesFolder = folder.filePath(QStringLiteral("copies"));
        configuration.recovery = vl::foundation::JSONFileRecovery::keepACopy;
        SnippetStore::Environment environment;
        environment.file = std::make_unique<SnippetsFile>(configuration);
        environment.secrets = secrets;
        environment.now = [this] { return clock; };
        auto store = std::make_unique<SnippetStore>(std::move(environment));
        store->didChange = [this] { ++changes; };
        return store;
    }

    void writeFile(const QByteArray& bytes)
    {
        QDir().mkpath(libraryFolder());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray fileBytes() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The next save cannot make its folder: a file stands where the folder must be.
    void breakSaving()
    {
        QDir(libraryFolder()).removeRecursively();
        QFile blocker(libraryFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    void repairSaving() { QFile::remove(libraryFolder()); }
};

SnippetDraft plain(const QString& name, const QString& keyword = {}, const QString& text = QStringLiteral("text"))
{
    return {name, keyword, text, false};
}
SnippetDraft sensitive(const QString& name, const QString& text)
{
    return {name, {}, text, true};
}

template <class F>
std::optional<Kind> failureOf(F&& f)
{
    try {
        f();
    } catch (const SnippetStoreError& error) {
        return error.kind();
    }
    return std::nullopt;
}

TEST_F(SnippetStoreTest, CreateWritesTheFileAndKeepsSensitiveTextsOutOfIt)
{
    auto store = makeStore();
    EXPECT_EQ(store->libraryState(), SnippetLibraryState::ready());
    const Snippet hello = store->create(plain(QStringLiteral("  Hello  "), QStringLiteral(" ;hi "), QStringLiteral(" Hi there ")));
    const Snippet pin = store->create(sensitive(QStringLiteral("Pin"), QStringLiteral("secret-1234")));
    EXPECT_EQ(hello.name, QStringLiteral("Hello"));
    EXPECT_EQ(hello.keyword, QStringLiteral(";hi"));
    EXPECT_EQ(hello.text, QStringLiteral(" Hi there "));
    EXPECT_EQ(hello.createdAt, clock);
    EXPECT_EQ(hello.updatedAt, hello.createdAt);
    EXPECT_EQ(pin.text, QString());
    EXPECT_EQ(secrets->texts.at(pin.id), QStringLiteral("secret-1234"));
    const QByteArray bytes = fileBytes();
    EXPECT_FALSE(bytes.contains("secret-1234"));
    const QJsonObject envelope = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(envelope.value(QStringLiteral("version")).toInt(), 1);
    EXPECT_EQ(envelope.value(QStringLiteral("contents")).toArray().size(), 2);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(store->syncJournal().pending.changed, (std::set<QUuid>{hello.id, pin.id}));

    auto reread = makeStore();
    EXPECT_EQ(reread->snippets(), store->snippets());
    EXPECT_EQ(failureOf([&] { store->create(plain(QStringLiteral("Other"), QStringLiteral(";HI"))); }), Kind::invalid);
}

TEST_F(SnippetStoreTest, FailedSaveOfASensitiveSnippetLeavesNoSecretBehind)
{
    auto store = makeStore();
    breakSaving();
    EXPECT_EQ(failureOf([&] { store->create(sensitive(QStringLiteral("Pin"), QStringLiteral("1234"))); }), Kind::storage);
    EXPECT_TRUE(secrets->texts.empty());
    EXPECT_TRUE(store->snippets().empty());
    EXPECT_EQ(changes, 0);
    secrets->failsNextWrite = true;
    repairSaving();
    EXPECT_EQ(failureOf([&] { store->create(sensitive(QStringLiteral("Pin"), QStringLiteral("1234"))); }), Kind::keychain);
    EXPECT_TRUE(store->snippets().empty());
}

// A sensitive text the keyring refuses, on creation and on each edit that writes one: the user is
// told of the keychain, and the log names the keyring's error, never the text.
TEST_F(SnippetStoreTest, AKeychainWriteThatFailsIsLoggedWithoutTheText)
{
    auto store = makeStore();
    const Snippet plainOne = store->create(plain(QStringLiteral("Plain"), {}, QStringLiteral("plain words")));
    const Snippet secret = store->create(sensitive(QStringLiteral("Pin"), QStringLiteral("old words")));
    const struct {
        const char* about;
        std::function<void()> change;
    } cases[] = {
        {"a new sensitive snippet", [&] { store->create(sensitive(QStringLiteral("Vault"), QStringLiteral("hidden words"))); }},
        {"a plain snippet made sensitive",
         [&] { store->update(plainOne.id, sensitive(QStringLiteral("Plain"), QStringLiteral("hidden words")), false); }},
        {"a sensitive snippet's new text",
         [&] { store->update(secret.id, sensitive(QStringLiteral("Pin"), QStringLiteral("hidden words")), false); }},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.about);
        vl::support::ScopedLogCapture capture;
        secrets->failsNextWrite = true;
        EXPECT_EQ(failureOf(entry.change), Kind::keychain);
        const QStringList lines = capture.messages(QStringLiteral("snippets"));
        EXPECT_EQ(lines.join(u'\n').toStdString(),
                  "failed stage=snippets-keychain-write domain=SnippetSecretError.memory code=-25308");
        EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("hidden words")));
    }
}

// Every way an edit touches the secret store, with the save failing afterwards: the secret store
// ends as it was before the edit (or as the rule for a missing entry says).
TEST_F(SnippetStoreTest, UpdateRollbackMatrix)
{
    struct Case {
        bool before;
        std::optional<QString> storedBefore;
        bool after;
        bool keepsSavedText;
        std::optional<QString> storedAfterFailure;
        const char* about;
    };
    const Case cases[] = {
        {false, std::nullopt, true, false, std::nullopt, "plain to sensitive: the new entry is removed"},
        {false, QStringLiteral("leftover"), true, false, QStringLiteral("leftover"), "plain to sensitive: a leftover is written back"},
        {true, QStringLiteral("old"), true, false, QStringLiteral("old"), "sensitive text changed: the old text is back"},
        {true, std::nullopt, true, false, QStringLiteral("new"), "sensitive without entry: nothing to put back"},
        {true, QStringLiteral("old"), true, true, QStringLiteral("old"), "kept text: untouched"},
        {true, QStringLiteral("old"), false, false, QStringLiteral("old"), "sensitive to plain: the entry is back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        repairSaving();
        QDir(libraryFolder()).removeRecursively();
        secrets->texts.clear();
        auto store = makeStore();
        const Snippet snippet = c.before ? store->create(sensitive(QStringLiteral("S"), QStringLiteral("x")))
                                         : store->create(plain(QStringLiteral("S")));
        secrets->texts.erase(snippet.id);
        if (c.storedBefore)
            secrets->texts[snippet.id] = *c.storedBefore;
        const std::vector<Snippet> library = store->snippets();
        breakSaving();
        const SnippetDraft draft{QStringLiteral("S2"), {}, c.keepsSavedText ? QString() : QStringLiteral("new"), c.after};
        EXPECT_EQ(failureOf([&] { store->update(snippet.id, draft, c.keepsSavedText); }), Kind::storage);
        const auto stored = secrets->texts.find(snippet.id);
        EXPECT_EQ(stored == secrets->texts.end() ? std::nullopt : std::optional(stored->second), c.storedAfterFailure);
        EXPECT_EQ(store->snippets(), library);
    }
}

TEST_F(SnippetStoreTest, UpdateKeepsIdentityDatesAndFields)
{
    auto store = makeStore();
    Snippet snippet = store->create(plain(QStringLiteral("A"), {}, QStringLiteral("one")));
    clock = clock.addSecs(60);
    store->recordUse(snippet.id);
    clock = clock.addSecs(60);
    store->update(snippet.id, plain(QStringLiteral(" B "), QStringLiteral("b"), QStringLiteral("two")), false);
    const Snippet edited = *store->snippet(snippet.id);
    EXPECT_EQ(edited.name, QStringLiteral("B"));
    EXPECT_EQ(edited.text, QStringLiteral("two"));
    EXPECT_EQ(edited.createdAt, snippet.createdAt);
    EXPECT_EQ(edited.lastUsedAt, clock.addSecs(-60));
    EXPECT_EQ(edited.updatedAt, clock);

    // Sensitive, then plain again with the kept text: the keyring text becomes the text.
    store->update(snippet.id, SnippetDraft{QStringLiteral("B"), {}, QStringLiteral("hidden"), true}, false);
    EXPECT_EQ(store->snippet(snippet.id)->text, QString());
    EXPECT_EQ(secrets->texts.at(snippet.id), QStringLiteral("hidden"));
    store->update(snippet.id, SnippetDraft{QStringLiteral("B"), {}, QString(), false}, true);
    EXPECT_EQ(store->snippet(snippet.id)->text, QStringLiteral("hidden"));
    EXPECT_FALSE(secrets->texts.contains(snippet.id));

    // Plain again needs the stored text; without it nothing changes.
    store->update(snippet.id, SnippetDraft{QStringLiteral("B"), {}, QStringLiteral("h"), true}, false);
    secrets->texts.clear();
    const auto before = store->snippets();
    EXPECT_EQ(failureOf([&] { store->update(snippet.id, plain(QStringLiteral("B")), false); }), Kind::keychain);
    EXPECT_EQ(store->snippets(), before);
    EXPECT_EQ(failureOf([&] { store->update(QUuid::createUuid(), plain(QStringLiteral("B")), false); }), Kind::notFound);
}

TEST_F(SnippetStoreTest, DeleteRemovesUnreadableEntriesLastAndPutsBackOnFailure)
{
    auto store = makeStore();
    const Snippet a = store->create(sensitive(QStringLiteral("A"), QStringLiteral("a")));
    const Snippet b = store->create(sensitive(QStringLiteral("B"), QStringLiteral("b")));
    const Snippet c = store->create(plain(QStringLiteral("C")));

    // The save fails: both readable entries come back.
    breakSaving();
    EXPECT_EQ(failureOf([&] { store->remove({a.id, b.id, c.id}); }), Kind::storage);
    EXPECT_EQ(secrets->texts.at(a.id), QStringLiteral("a"));
    EXPECT_EQ(secrets->texts.at(b.id), QStringLiteral("b"));
    EXPECT_EQ(store->snippets().size(), 3u);
    repairSaving();

    // A removal fails: the ones removed before it come back, the library stays.
    secrets->refusedIDs = {b.id};
    EXPECT_EQ(failureOf([&] { store->remove({a.id, b.id}); }), Kind::keychain);
    EXPECT_EQ(secrets->texts.at(a.id), QStringLiteral("a"));
    EXPECT_EQ(store->snippets().size(), 3u);
    secrets->refusedIDs.clear();

    // An unreadable entry does not stop the deletion.
    secrets->unreadableIDs = {a.id};
    store->remove({a.id, b.id});
    EXPECT_EQ(store->snippets().size(), 1u);
    EXPECT_TRUE(secrets->texts.empty());
    EXPECT_EQ(failureOf([&] { store->remove({a.id}); }), Kind::notFound);
}

TEST_F(SnippetStoreTest, SetSensitiveBothWaysWithFailures)
{
    auto store = makeStore();
    const Snippet a = store->create(plain(QStringLiteral("A"), {}, QStringLiteral("alpha")));
    const Snippet b = store->create(plain(QStringLiteral("B"), {}, QStringLiteral("beta")));

    secrets->refusedIDs = {b.id};
    EXPECT_EQ(failureOf([&] { store->setSensitive(true, {a.id, b.id}); }), Kind::keychain);
    EXPECT_TRUE(secrets->texts.empty());
    secrets->refusedIDs.clear();

    breakSaving();
    EXPECT_EQ(failureOf([&] { store->setSensitive(true, {a.id, b.id}); }), Kind::storage);
    EXPECT_TRUE(secrets->texts.empty());
    repairSaving();

    clock = clock.addSecs(5);
    store->setSensitive(true, {a.id, b.id});
    EXPECT_EQ(secrets->texts.at(a.id), QStringLiteral("alpha"));
    EXPECT_EQ(store->snippet(a.id)->text, QString());
    EXPECT_EQ(store->snippet(b.id)->updatedAt, clock);
    EXPECT_FALSE(fileBytes().contains("alpha"));

    const int before = changes;
    store->setSensitive(true, {a.id});
    EXPECT_EQ(changes, before) << "nothing to change saves nothing";

    secrets->texts.erase(b.id);
    EXPECT_EQ(failureOf([&] { store->setSensitive(false, {a.id, b.id}); }), Kind::keychain);
    EXPECT_EQ(secrets->texts.at(a.id), QStringLiteral("alpha"));
    secrets->texts[b.id] = QStringLiteral("beta");
    store->setSensitive(false, {a.id, b.id});
    EXPECT_EQ(store->snippet(b.id)->text, QStringLiteral("beta"));
    EXPECT_TRUE(secrets->texts.empty());
}

TEST_F(SnippetStoreTest, SharedIdsInTheFile)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    writeFile(R"({"version":1,"contents":[{"id":")" + id.toUtf8() + R"(","name":"one","text":"1"},{"id":")"
              + id.toUtf8() + R"(","name":"two","text":"2"}]})");
    auto store = makeStore();
    ASSERT_EQ(store->snippets().size(), 2u);
    EXPECT_EQ(failureOf([&] { store->setSensitive(true, {QUuid::fromString(id)}); }), Kind::sharedID);
    store->update(QUuid::fromString(id), plain(QStringLiteral("first"), {}, QStringLiteral("1")), false);
    EXPECT_EQ(store->snippets().at(0).name, QStringLiteral("first"));
    EXPECT_EQ(store->snippets().at(1).name, QStringLiteral("two"));
    store->remove({QUuid::fromString(id)});
    EXPECT_TRUE(store->snippets().empty());
}

TEST_F(SnippetStoreTest, LibraryStates)
{
    // A later build's file: shown, never written, never set aside.
    writeFile(R"({"version":2,"contents":[{"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","name":"later"}]})");
    auto later = makeStore();
    EXPECT_EQ(later->libraryState(), SnippetLibraryState::laterBuildsFile());
    EXPECT_EQ(later->snippets().size(), 1u);
    EXPECT_EQ(failureOf([&] { later->create(plain(QStringLiteral("x"))); }), Kind::readOnly);
    EXPECT_EQ(failureOf([&] { later->startOver(); }), Kind::readOnly);

    // A bare array reads in ready and is written back in the envelope.
    writeFile(R"([{"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","name":"bare"}])");
    auto bare = makeStore();
    EXPECT_EQ(bare->libraryState(), SnippetLibraryState::ready());
    bare->create(plain(QStringLiteral("new")));
    EXPECT_EQ(QJsonDocument::fromJson(fileBytes()).object().value(QStringLiteral("version")).toInt(), 1);

    // One bad element among three: two shown, recovered, a copy kept, the next sync starts over.
    writeFile(R"({"version":1,"contents":[{"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","name":"a"},{"id":"bad"},)"
              R"({"id":"1F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","name":"c"}]})");
    auto partial = makeStore();
    EXPECT_EQ(partial->snippets().size(), 2u);
    EXPECT_EQ(partial->libraryState().kind, SnippetLibraryState::Kind::recovered);
    EXPECT_TRUE(partial->syncJournal().startsOver);
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("copies/")) + partial->libraryState().copyName));

    // A file that cannot be read (a folder stands there): read-only until started over.
    QFile::remove(path());
    QDir().mkpath(path());
    auto unreadable = makeStore();
    EXPECT_EQ(unreadable->libraryState(), SnippetLibraryState::readOnly());
    EXPECT_EQ(failureOf([&] { unreadable->create(plain(QStringLiteral("x"))); }), Kind::readOnly);
    unreadable->startOver();
    EXPECT_EQ(unreadable->libraryState().kind, SnippetLibraryState::Kind::recovered);
    EXPECT_FALSE(QFileInfo::exists(path()));
    unreadable->create(plain(QStringLiteral("fresh")));
    EXPECT_EQ(unreadable->snippets().size(), 1u);
}

TEST_F(SnippetStoreTest, RecordUseAndHandOver)
{
    auto store = makeStore();
    const Snippet pin = store->create(sensitive(QStringLiteral("Pin"), QStringLiteral("1234")));
    const Snippet note = store->create(plain(QStringLiteral("Note"), {}, QStringLiteral("hello")));
    QStringList warnings;
    const auto warn = [&](const QString& text) { warnings.append(text); };

    auto given = store->handOver(pin, warn);
    ASSERT_TRUE(given);
    EXPECT_EQ(given->text, QStringLiteral("1234"));
    EXPECT_TRUE(given->concealed);
    EXPECT_EQ(store->snippet(pin.id)->lastUsedAt, std::nullopt) << "a use is recorded only when called back";
    clock = clock.addSecs(9);
    given->used();
    EXPECT_EQ(store->snippet(pin.id)->lastUsedAt, clock);
    EXPECT_FALSE(store->handOver(note, warn)->concealed);

    secrets->unreadableIDs = {pin.id};
    EXPECT_EQ(store->handOver(pin, warn), std::nullopt);
    EXPECT_EQ(warnings, QStringList{QStringLiteral("Couldn\u2019t read this snippet from the keyring")});

    // A use survives in memory when the file cannot be written.
    breakSaving();
    clock = clock.addSecs(9);
    store->recordUse(note.id);
    EXPECT_EQ(store->snippet(note.id)->lastUsedAt, clock);
}

TEST_F(SnippetStoreTest, EditorRequestAnnouncesOnlyRealChanges)
{
    auto store = makeStore();
    QSignalSpy spy(store.get(), &SnippetStore::editorRequestChanged);
    store->setEditorRequest(SnippetEditorRequest::makeNew());
    store->setEditorRequest(SnippetEditorRequest::makeNew());
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(SnippetStoreTest, ImportCounts)
{
    auto store = makeStore();
    const Snippet existing = store->create(plain(QStringLiteral("Ship"), QStringLiteral(";ship")));
    const QUuid inKeyring = QUuid::createUuid();
    secrets->texts[inKeyring] = QStringLiteral("x");
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid(), d = QUuid::createUuid(),
                e = QUuid::createUuid(), f = QUuid::createUuid();
    const std::vector<ImportedSnippet> imported = {
        {existing.id, QStringLiteral("dup"), {}, QStringLiteral("t")},
        {inKeyring, QStringLiteral("in keyring"), {}, QStringLiteral("t")},
        {a, QStringLiteral(" A "), QStringLiteral(" ;SHIP "), QStringLiteral("t")},
        {b, QStringLiteral("B"), QStringLiteral(" ;new "), QStringLiteral("t ")},
        {c, QStringLiteral("C"), QStringLiteral(";NEW"), QStringLiteral("t")},
        {d, QStringLiteral("D"), QStringLiteral("two words"), QStringLiteral("t")},
        {e, QStringLiteral(" "), {}, QStringLiteral("t")},
        {f, QStringLiteral("F"), {}, QStringLiteral(" \n ")},
    };
    const SnippetImportCounts counts = store->importSnippets(imported, 2);
    EXPECT_EQ(counts, (SnippetImportCounts{4, 2, 3, 4}));
    ASSERT_EQ(store->snippets().size(), 5u);
    EXPECT_EQ(store->snippets().at(1).name, QStringLiteral("A"));
    EXPECT_EQ(store->snippets().at(1).keyword, std::nullopt);
    EXPECT_EQ(store->snippets().at(2).keyword, QStringLiteral(";new"));
    EXPECT_EQ(store->snippets().at(2).text, QStringLiteral("t "));
    EXPECT_EQ(store->snippets().at(3).keyword, std::nullopt);
    const int saves = changes;
    EXPECT_EQ(store->importSnippets(imported, 0), (SnippetImportCounts{0, 6, 0, 2}));
    EXPECT_EQ(changes, saves);
    secrets->failsNextListing = true;
    EXPECT_EQ(failureOf([&] { store->importSnippets(imported, 0); }), Kind::keychain);
}

TEST_F(SnippetStoreTest, ApplySyncedChanges)
{
    auto store = makeStore();
    const Snippet gone = store->create(sensitive(QStringLiteral("Gone"), QStringLiteral("g")));
    const Snippet turned = store->create(sensitive(QStringLiteral("Turned"), QStringLiteral("t")));
    Snippet incoming{QUuid::createUuid(), QStringLiteral("In"), {}, {}, true, clock, clock, {}, {}, {}};
    Snippet plainTurned = *store->snippet(turned.id);
    plainTurned.isSensitive = false;
    plainTurned.text = QStringLiteral("t");
    const SnippetSyncPending pending{{incoming.id}, {}};
    const int before = changes;

    secrets->refusedIDs = {incoming.id};
    EXPECT_EQ(failureOf([&] { store->applySyncedChanges({plainTurned, incoming}, {{incoming.id, "in"}}, pending); }),
              Kind::keychain);
    EXPECT_EQ(secrets->texts.size(), 2u);
    EXPECT_EQ(store->snippets().size(), 2u);
    secrets->refusedIDs.clear();

    store->applySyncedChanges({plainTurned, incoming}, {{incoming.id, "in"}}, pending);
    EXPECT_EQ(secrets->texts, (std::map<QUuid, QString>{{incoming.id, QStringLiteral("in")}}));
    EXPECT_EQ(store->syncJournal().pending, pending);
    EXPECT_EQ(store->syncJournal().digest, SnippetSyncJournal::digestOf({plainTurned, incoming}));
    EXPECT_EQ(changes, before) << "synced changes are not local ones";
    (void)gone;
}

} // namespace
