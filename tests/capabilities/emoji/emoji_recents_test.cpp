// The recents over a real file: the order and the limit, a later build's file left alone, an
// undecodable file set aside, and forgetting and clearing.
#include "capabilities/emoji/emoji_recents.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using vl::emoji::EmojiRecents;

namespace {

class EmojiRecentsTest : public ::testing::Test {
protected:
    QString path() const { return folder.filePath("emoji_picker/emoji-recent.json"); }
    QString copies() const { return folder.filePath("emoji_picker"); }
    void write(const QByteArray& bytes) const
    {
        QDir().mkpath(copies());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray read() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList onDisk() const
    {
        // The shared file store writes its current version's list as it stands.
        const QJsonDocument document = QJsonDocument::fromJson(read());
        const QJsonArray array =
            document.isArray() ? document.array() : document.object().value("contents").toArray();
        QStringList list;
        for (const auto& value : array)
            list.append(value.toString());
        return list;
    }
    QStringList leftovers() const
    {
        QStringList names = QDir(copies()).entryList(QDir::Files);
        names.removeAll("emoji-recent.json");
        return names;
    }

    QTemporaryDir folder;
};

} // namespace

TEST_F(EmojiRecentsTest, RecordingMovesToTheFrontWithoutRepeatsAndSaves)
{
    EmojiRecents recents(path(), copies());
    EXPECT_TRUE(recents.glyphs().isEmpty());
    QSignalSpy changes(&recents, &EmojiRecents::glyphsChanged);
    recents.record("👍");
    recents.record("🎉");
    recents.record("👍");
    EXPECT_EQ(recents.glyphs(), (QStringList{"👍", "🎉"}));
    EXPECT_EQ(onDisk(), (QStringList{"👍", "🎉"}));
    EXPECT_EQ(changes.count(), 3);
    // The same list again notifies nobody.
    recents.setGlyphs({"👍", "🎉"});
    EXPECT_EQ(changes.count(), 3);
    // A new process reads it back.
    EmojiRecents again(path(), copies());
    EXPECT_EQ(again.glyphs(), (QStringList{"👍", "🎉"}));
}

TEST_F(EmojiRecentsTest, TheListNeverExceedsTwentyFourAfterARecord)
{
    EmojiRecents recents(path(), copies());
    for (int i = 0; i < 25; ++i)
        recents.record(QString::number(i));
    ASSERT_EQ(recents.glyphs().size(), EmojiRecents::limit);
    EXPECT_EQ(recents.glyphs().front(), QStringLiteral("24"));
    EXPECT_EQ(recents.glyphs().back(), QStringLiteral("1"));
    EXPECT_EQ(onDisk().size(), 24);
}

TEST_F(EmojiRecentsTest, ALaterBuildsFileIsReadButNeverWrittenOrClearedOnlyForgotten)
{
    const QByteArray later = R"({"contents": ["🎉", "😀"], "version": 2})";
    write(later);
    EmojiRecents recents(path(), copies());
    EXPECT_EQ(recents.glyphs(), (QStringList{"🎉", "😀"}));
    recents.record("👍");
    EXPECT_EQ(recents.glyphs(), (QStringList{"👍", "🎉", "😀"}));
    EXPECT_EQ(read(), later);
    recents.clearIfWritable();
    EXPECT_EQ(read(), later);
    EXPECT_FALSE(recents.glyphs().isEmpty());
    // Turning remembering off deletes it and makes the store writable again.
    recents.forget();
    EXPECT_TRUE(recents.glyphs().isEmpty());
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_TRUE(recents.file().isWritable());
    recents.record("👍");
    EXPECT_EQ(onDisk(), QStringList{"👍"});
}

TEST_F(EmojiRecentsTest, AnUndecodableFileIsSetAsideAndForgettingRemovesIt)
{
    write("not json at all");
    EmojiRecents recents(path(), copies());
    EXPECT_TRUE(recents.glyphs().isEmpty());
    EXPECT_FALSE(leftovers().isEmpty());
    recents.record("👍");
    recents.forget();
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(EmojiRecentsTest, ClearingWhenWritableEmptiesTheListAndDeletesTheFile)
{
    EmojiRecents recents(path(), copies());
    recents.record("👍");
    ASSERT_TRUE(QFile::exists(path()));
    recents.clearIfWritable();
    EXPECT_TRUE(recents.glyphs().isEmpty());
    EXPECT_FALSE(QFile::exists(path()));
}
