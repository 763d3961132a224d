// What the content encryption promises a synced record: every write has a nonce of its own, and
// sealed content opens only as the record it was written for (zone, document id, version and
// deletion flag), so that an old record cannot be replayed as a newer one or moved to another.
#include "sync/couch/couch_record_mapping.h"
#include "sync/couch/sync_content_cipher.h"

#include <QJsonObject>

#include <gtest/gtest.h>
#include <sodium.h>

namespace vl::test {
namespace {

using sync::SyncContentCipher;

constexpr int kBindingNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;

QByteArray bindingKey()
{
    return *SyncContentCipher::deriveKey(QStringLiteral("binding passphrase"),
                                         QByteArray(SyncContentCipher::kSaltBytes, 'b'),
                                         SyncContentCipher::Limits::minimum());
}

TEST(SyncContentBindingTest, TwoSealsOfOneRecordDifferAndTheirNoncesDiffer)
{
    const SyncContentCipher cipher(bindingKey());
    const QByteArray plain = R"({"text":"same content"})";
    const QByteArray associated = SyncContentCipher::associatedData(QStringLiteral("zone"), QStringLiteral("snippets.A"), 3, false);
    const QByteArray first = cipher.seal(plain, associated);
    const QByteArray second = cipher.seal(plain, associated);
    ASSERT_GT(first.size(), kBindingNonceBytes);
    EXPECT_NE(first, second);
    EXPECT_NE(first.left(kBindingNonceBytes), second.left(kBindingNonceBytes)) << "a nonce is never used twice";
    EXPECT_NE(first.mid(kBindingNonceBytes), second.mid(kBindingNonceBytes));
    EXPECT_EQ(cipher.open(first, associated), plain);
    EXPECT_EQ(cipher.open(second, associated), plain);
}

TEST(SyncContentBindingTest, SealedContentOpensOnlyAsTheRecordItWasWrittenFor)
{
    const SyncContentCipher cipher(bindingKey());
    const QByteArray plain = R"({"text":"bound"})";
    const QString zone = QStringLiteral("zone");
    const QString document = QStringLiteral("snippets.A");
    const QByteArray box = cipher.seal(plain, SyncContentCipher::associatedData(zone, document, 3, false));
    ASSERT_EQ(cipher.open(box, SyncContentCipher::associatedData(zone, document, 3, false)), plain);
    struct Case {
        const char* name;
        QString zone;
        QString document;
        qint64 version;
        bool deleted;
    };
    const Case others[] = {
        {"a newer version", zone, document, 4, false},
        {"an older version", zone, document, 2, false},
        {"another document id", zone, QStringLiteral("snippets.B"), 3, false},
        {"another collection", zone, QStringLiteral("settings.A"), 3, false},
        {"another zone", QStringLiteral("other zone"), document, 3, false},
        {"a deletion", zone, document, 3, true},
    };
    for (const Case& other : others) {
        EXPECT_EQ(cipher.open(box, SyncContentCipher::associatedData(other.zone, other.document, other.version, other.deleted)),
                  std::nullopt)
            << other.name;
    }
}

// The same at the level of the stored document: its plain fields are what a server (or anyone
// holding the database) could edit, and the sealed content must refuse every such edit.
TEST(SyncContentBindingTest, AStoredDocumentEditedToAnotherVersionOrIdReadsAsNoRecord)
{
    const SyncContentCipher cipher(bindingKey());
    const QString zone = QStringLiteral("zone");
    const sync::SyncOutgoing outgoing{
        sync::SyncChange(QStringLiteral("snippets"), QStringLiteral("A"), 2, false,
                         sync::SyncValue::string(QStringLiteral("first text"))),
        std::nullopt};
    const QJsonObject written = sync::CouchRecordMapping::document(outgoing, QStringLiteral("device"), zone, cipher);
    ASSERT_EQ(written.value(QStringLiteral("version")).toDouble(), 3);
    const auto read = sync::CouchRecordMapping::record(written, zone, cipher);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->content, sync::SyncValue::string(QStringLiteral("first text")));
    EXPECT_EQ(read->version, 3);

    struct Edit {
        const char* name;
        QJsonObject fields;
    };
    const Edit edits[] = {
        {"replayed as version 4", {{QStringLiteral("version"), 4}}},
        {"replayed as version 1000", {{QStringLiteral("version"), 1000}}},
        {"moved to another id",
         {{QStringLiteral("_id"), QStringLiteral("snippets.B")}, {QStringLiteral("id"), QStringLiteral("B")}}},
        {"moved to another collection",
         {{QStringLiteral("_id"), QStringLiteral("settings.A")}, {QStringLiteral("collection"), QStringLiteral("settings")}}},
    };
    for (const Edit& edit : edits) {
        QJsonObject edited = written;
        for (auto field = edit.fields.begin(); field != edit.fields.end(); ++field)
            edited.insert(field.key(), field.value());
        EXPECT_FALSE(sync::CouchRecordMapping::record(edited, zone, cipher)) << edit.name;
    }
    EXPECT_FALSE(sync::CouchRecordMapping::record(written, QStringLiteral("other zone"), cipher));
}

} // namespace
} // namespace vl::test
