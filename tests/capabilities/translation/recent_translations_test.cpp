// The recent translations over a real file: the limit, moving a record to the front, normalised
// languages, a 60-record file, a later version's file and an undecodable one.
#include "capabilities/translation/recent_translations.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vl::translation::RecentTranslations;
using vl::translation::TranslationRecord;

class RecentTranslationsTest : public ::testing::Test {
protected:
    QString path() const { return m_folder.filePath(QStringLiteral("translations/recent-translations.json")); }
    std::unique_ptr<RecentTranslations> open()
    {
        return std::make_unique<RecentTranslations>(path(), m_folder.filePath(QStringLiteral("translations")),
                                                    [this] { return m_now; });
    }
    QByteArray fileBytes() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeFile(const QJsonDocument& document)
    {
        QDir().mkpath(QFileInfo(path()).path());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(document.toJson());
    }
    static QJsonArray records(int count)
    {
        QJsonArray list;
        for (int i = 0; i < count; ++i) {
            list.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                                    {"sourceText", QStringLiteral("text %1").arg(i)},
                                    {"translatedText", QStringLiteral("texto %1").arg(i)},
                                    {"sourceLanguage", "en"},
                                    {"targetLanguage", "es"},
                                    {"savedAt", 700000000.5 + i}});
        }
        return list;
    }

    QTemporaryDir m_folder;
    QDateTime m_now = QDateTime(QDate(2026, 12, 15), QTime(3, 0), Qt::UTC);
};

TEST_F(RecentTranslationsTest, SavesNewestFirstAndDropsTheOldestPastFifty)
{
    auto recents = open();
    for (int i = 0; i < 51; ++i) {
        m_now = m_now.addSecs(1);
        recents->save(QStringLiteral("text %1").arg(i), QStringLiteral("texto %1").arg(i), QStringLiteral("en"),
                      QStringLiteral("es"));
    }
    ASSERT_EQ(recents->records().size(), 50u);
    EXPECT_EQ(recents->records().front().sourceText, QStringLiteral("text 50"));
    EXPECT_EQ(recents->records().back().sourceText, QStringLiteral("text 1"));
    // What was written reads back the same.
    EXPECT_EQ(open()->records(), recents->records());
    const QJsonDocument written = QJsonDocument::fromJson(fileBytes());
    ASSERT_TRUE(written.isArray());
    EXPECT_EQ(written.array().size(), 50);
    EXPECT_EQ(written.array().at(0).toObject().value("id").toString(),
              recents->records().front().id.toString(QUuid::WithoutBraces).toUpper());
}

TEST_F(RecentTranslationsTest, TheSameTextAndLanguagesMoveToTheFrontWithTheSameID)
{
    auto recents = open();
    const TranslationRecord first = recents->save(QStringLiteral("Hello"), QStringLiteral("Hola"), QStringLiteral("en-US"),
                                                  QStringLiteral("es"));
    EXPECT_EQ(first.sourceLanguage, QStringLiteral("en"));
    recents->save(QStringLiteral("Cat"), QStringLiteral("Gato"), QStringLiteral("en"), QStringLiteral("es"));
    m_now = m_now.addSecs(60);
    const TranslationRecord again =
        recents->save(QStringLiteral("Hello"), QStringLiteral("¡Hola!"), QStringLiteral("en"), QStringLiteral("es"));
    EXPECT_EQ(again.id, first.id);
    ASSERT_EQ(recents->records().size(), 2u);
    EXPECT_EQ(recents->records().front(), again);
    EXPECT_EQ(again.savedAt, m_now);
    recents->save(QStringLiteral("Hello"), QStringLiteral("Bonjour"), QStringLiteral("en"), QStringLiteral("fr"));
    EXPECT_EQ(recents->records().size(), 3u) << "other languages make another record";

    // Removing: a known id goes and is written; an unknown one writes nothing.
    QSignalSpy changed(recents.get(), &RecentTranslations::recordsChanged);
    recents->remove(first.id);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(open()->records().size(), 2u);
    QFile::remove(path());
    recents->remove(QUuid::createUuid());
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(RecentTranslationsTest, FilesAsTheyAreFound)
{
    // Sixty records: fifty listed, the file untouched until the next change.
    writeFile(QJsonDocument(records(60)));
    const QByteArray sixty = fileBytes();
    {
        auto recents = open();
        EXPECT_EQ(recents->records().size(), 50u);
        EXPECT_EQ(fileBytes(), sixty);
        recents->save(QStringLiteral("new"), QStringLiteral("nuevo"), QStringLiteral("en"), QStringLiteral("es"));
        EXPECT_EQ(QJsonDocument::fromJson(fileBytes()).array().size(), 50);
    }
    // A later version's file: listed, never overwritten.
    const QJsonDocument later(QJsonObject{{"version", 2}, {"contents", records(3)}});
    writeFile(later);
    const QByteArray laterBytes = fileBytes();
    {
        auto recents = open();
        EXPECT_EQ(recents->records().size(), 3u);
        recents->save(QStringLiteral("new"), QStringLiteral("nuevo"), QStringLiteral("en"), QStringLiteral("es"));
        EXPECT_EQ(recents->records().size(), 4u);
        EXPECT_EQ(fileBytes(), laterBytes);
    }
    // A record without "savedAt" makes the file undecodable: set aside, the list starts empty and
    // the next save writes a fresh file.
    QJsonArray broken = records(2);
    QJsonObject second = broken.at(1).toObject();
    second.remove("savedAt");
    broken.replace(1, second);
    writeFile(QJsonDocument(broken));
    {
        auto recents = open();
        EXPECT_TRUE(recents->records().empty());
        EXPECT_GE(QDir(QFileInfo(path()).path()).entryList(QDir::Files).size(), 1);
        recents->save(QStringLiteral("new"), QStringLiteral("nuevo"), QStringLiteral("en"), QStringLiteral("es"));
        EXPECT_EQ(open()->records().size(), 1u);
    }
}

TEST_F(RecentTranslationsTest, WithoutAFileTheListLivesInMemory)
{
    RecentTranslations recents;
    recents.save(QStringLiteral("Hello"), QStringLiteral("Hola"), QStringLiteral("en"), QStringLiteral("es"));
    EXPECT_EQ(recents.records().size(), 1u);
    EXPECT_EQ(recents.file(), nullptr);
}

} // namespace
