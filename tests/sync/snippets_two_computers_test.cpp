// Two computers' snippet libraries kept in step through one cloud by their own engines.
#include "capabilities/snippets/store/snippet_store.h"
#include "capabilities/snippets/sync/snippets_sync_collection.h"
#include "capabilities/snippets/sync/synced_snippet.h"
#include "platform/user_defaults.h"
#include "sync/fixtures/await_task.h"
#include "sync/fixtures/fake_sync_cloud.h"
#include "sync/sync_engine.h"
#include "sync/sync_store.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using vl::snippets::InMemorySnippetSecretStore;
using vl::snippets::Snippet;
using vl::snippets::SnippetDraft;
using vl::snippets::SnippetStore;
using vl::snippets::SnippetsSyncCollection;

namespace {

// One computer: its own folder, keyring, library, sync store and engine.
struct SnippetComputer {
    SnippetComputer(const QString& computerName, std::shared_ptr<vl::test::FakeSyncCloud> cloud)
    {
        vl::foundation::JSONFileStoreConfiguration configuration;
        configuration.path = folder.filePath(QStringLiteral("snippets/snippets.json"));
        configuration.name = QStringLiteral("snippets");
        configuration.copiesFolder = folder.filePath(QStringLiteral("copies"));
        configuration.recovery = vl::foundation::JSONFileRecovery::keepACopy;
        SnippetStore::Environment environment;
        environment.file = std::make_unique<vl::snippets::SnippetsFile>(configuration);
        environment.secrets = secrets;
        defaults = std::make_unique<vl::platform::UserDefaults>(folder.filePath(QStringLiteral("defaults.json")));
        environment.journalDefaults = defaults.get();
        library = std::make_unique<SnippetStore>(std::move(environment));
        SnippetsSyncCollection::Environment syncing;
        syncing.store = library.get();
        collection = std::make_unique<SnippetsSyncCollection>(std::move(syncing));
        vl::sync::SyncEngine::Parts parts;
        parts.cloud = std::move(cloud);
        parts.store = std::make_shared<vl::sync::SyncStore>(*defaults);
        parts.collections = {collection.get()};
        parts.deviceName = [computerName]() -> QCoro::Task<QString> { co_return computerName; };
        parts.build = QStringLiteral("1");
        engine = std::make_unique<vl::sync::SyncEngine>(std::move(parts));
    }

    void sync() { vl::test::awaitTask(engine->run(false)); }

    Snippet named(const QString& name) const
    {
        for (const Snippet& snippet : library->snippets())
            if (snippet.name == name)
                return snippet;
        ADD_FAILURE() << "no snippet " << name.toStdString();
        return {};
    }

    QStringList names() const
    {
        QStringList out;
        for (const Snippet& snippet : library->snippets())
            out << snippet.name + u'=' + (snippet.isSensitive ? *secrets->text(snippet.id) : snippet.text);
        out.sort();
        return out;
    }

    QByteArray fileBytes() const
    {
        QFile file(folder.filePath(QStringLiteral("snippets/snippets.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    std::shared_ptr<InMemorySnippetSecretStore> secrets = std::make_shared<InMemorySnippetSecretStore>();
    std::unique_ptr<vl::platform::UserDefaults> defaults;
    std::unique_ptr<SnippetStore> library;
    std::unique_ptr<SnippetsSyncCollection> collection;
    std::unique_ptr<vl::sync::SyncEngine> engine;
};

SnippetDraft snippetDraft(const QString& name, const QString& keyword, const QString& text, bool sensitive = false)
{
    SnippetDraft draft;
    draft.name = name;
    draft.keyword = keyword;
    draft.text = text;
    draft.isSensitive = sensitive;
    return draft;
}

} // namespace

TEST(SnippetsTwoComputersTest, CreateEditOnBothAndDeleteEndTheSameOnBoth)
{
    auto cloud = std::make_shared<vl::test::FakeSyncCloud>();
    cloud->zoneExists = true;
    SnippetComputer desk(QStringLiteral("Desk"), cloud);
    SnippetComputer laptop(QStringLiteral("Laptop"), cloud);

    const Snippet signOff = desk.library->create(snippetDraft(QStringLiteral("Sign-off"), QStringLiteral(";sig"),
                                                              QStringLiteral("Regards")));
    desk.library->create(snippetDraft(QStringLiteral("PIN"), QStringLiteral(";pin"), QStringLiteral("4711"), true));
    desk.sync();
    laptop.sync();
    EXPECT_EQ(laptop.names(), (QStringList{"PIN=4711", "Sign-off=Regards"}));
    // The sensitive text lives in the laptop's keyring, not in its library file.
    EXPECT_FALSE(laptop.fileBytes().contains("4711"));
    EXPECT_TRUE(laptop.named(QStringLiteral("PIN")).text.isEmpty());

    // Both edit the same snippet before either syncs again.
    desk.library->update(signOff.id, snippetDraft(QStringLiteral("Sign-off"), QStringLiteral(";sig"),
                                                  QStringLiteral("Cheers")), false);
    laptop.library->update(signOff.id, snippetDraft(QStringLiteral("Sign-off"), QStringLiteral(";sig"),
                                                    QStringLiteral("Bye")), false);
    desk.sync();
    laptop.sync();
    desk.sync();
    const QStringList expected{"PIN=4711", "Sign-off (from Laptop)=Bye", "Sign-off=Cheers"};
    EXPECT_EQ(desk.names(), expected);
    EXPECT_EQ(laptop.names(), expected);
    EXPECT_EQ(laptop.named(QStringLiteral("Sign-off")).keyword, QStringLiteral(";sig"));
    EXPECT_FALSE(desk.named(QStringLiteral("Sign-off (from Laptop)")).keyword);

    // A deletion on one reaches the other; nothing is left pending.
    desk.library->remove({signOff.id});
    desk.sync();
    laptop.sync();
    EXPECT_EQ(laptop.names(), (QStringList{"PIN=4711", "Sign-off (from Laptop)=Bye"}));
    EXPECT_TRUE(laptop.library->syncJournal().pending.changed.empty());
    desk.sync();
    EXPECT_TRUE(desk.library->syncJournal().pending.deleted.empty());
    EXPECT_EQ(cloud->record(QStringLiteral("snippets"), vl::snippets::SyncedSnippet::recordID(signOff.id))->deleted,
              true);
}
