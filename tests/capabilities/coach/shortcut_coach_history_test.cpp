#include "capabilities/coach/history/shortcut_coach_history.h"

#include "shortcuts/coaching_event_coding.h"

#include "foundation/product_paths.h"
#include "support/log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace vl::coach {
namespace {

using shortcuts::CoachingEvent;

CoachingEvent eventAt(double seconds, const QString& title = QStringLiteral("New Window"))
{
    return CoachingEvent{QUuid::createUuid(), support::fromReferenceSeconds(seconds), "Text Editor", title, "⌘N",
                         std::nullopt, shortcuts::LiveAXProvenance{}, false};
}

class HistoryFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        paths = foundation::ProductPaths::build(
            "Vellumet", {root.filePath("data"), root.filePath("docs"), root.filePath("tmp"), root.filePath("cache")},
            foundation::FileRoots::standard(),
            {root.filePath("data"), root.filePath("docs"), root.filePath("tmp"), root.filePath("cache")});
    }

    QString coachFolder() const { return paths.vellumetFolder + "/shortcut_coach"; }
    QString newFile() const { return coachFolder() + "/coaching-events.json"; }

    void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static std::vector<CoachingEvent> decodeFile(const QString& path)
    {
        return support::decodeJson<std::vector<CoachingEvent>>(read(path));
    }

    std::shared_ptr<JSONEventPersistence> persistence()
    {
        return std::make_shared<JSONEventPersistence>(JSONEventPersistence::location(paths));
    }

    QTemporaryDir root;
    foundation::ProductPaths paths;
};

TEST_F(HistoryFileTest, MissingFileStartsEmptyAndTheFirstRecordCreatesFolderAndFile)
{
    auto store = persistence();
    ShortcutCoachHistory history(store, 1000);
    EXPECT_TRUE(history.events().empty());
    EXPECT_TRUE(store->store().isWritable());
    EXPECT_FALSE(QFileInfo::exists(coachFolder()));

    const CoachingEvent event = eventAt(100);
    history.record(event);
    EXPECT_EQ(decodeFile(newFile()), std::vector<CoachingEvent>{event});
    // Sorted keys, nothing pretty.
    EXPECT_FALSE(read(newFile()).contains('\n'));
}

TEST_F(HistoryFileTest, LoadsNewestFirstKeepingFileOrderForEqualTimes)
{
    const CoachingEvent old = eventAt(10), tieA = eventAt(50, "A"), tieB = eventAt(50, "B"), newest = eventAt(90);
    write(newFile(), support::encodeJson(std::vector<CoachingEvent>{old, tieA, newest, tieB}));
    ShortcutCoachHistory history(persistence(), 1000);
    EXPECT_EQ(history.events(), (std::vector<CoachingEvent>{newest, tieA, tieB, old}));
}

TEST_F(HistoryFileTest, OverfullFileRaisesTheLimitUntilCleared)
{
    std::vector<CoachingEvent> stored;
    for (int i = 0; i < 1500; ++i)
        stored.push_back(eventAt(1500 - i));
    write(newFile(), support::encodeJson(stored));
    auto store = persistence();
    ShortcutCoachHistory history(store, 1000);
    EXPECT_EQ(history.events().size(), 1500u);
    EXPECT_EQ(history.limit(), 1500);

    const CoachingEvent fresh = eventAt(5000);
    history.record(fresh);
    ASSERT_EQ(history.events().size(), 1500u);
    EXPECT_EQ(history.events().front(), fresh);
    EXPECT_EQ(history.events().back(), stored[1498]); // the oldest one dropped
    EXPECT_EQ(decodeFile(newFile()).size(), 1500u);

    QSignalSpy limitChanges(&history, &ShortcutCoachHistory::limitChanged);
    history.clear();
    EXPECT_EQ(history.limit(), 1000);
    EXPECT_EQ(limitChanges.count(), 1);
    EXPECT_TRUE(history.events().empty());
    EXPECT_TRUE(decodeFile(newFile()).empty());
}

TEST_F(HistoryFileTest, RecordAtCapacityDropsExactlyTheOldest)
{
    std::vector<CoachingEvent> stored;
    for (int i = 0; i < 1000; ++i)
        stored.push_back(eventAt(1000 - i));
    write(newFile(), support::encodeJson(stored));
    ShortcutCoachHistory history(persistence(), 1000);
    QSignalSpy changes(&history, &ShortcutCoachHistory::eventsChanged);
    history.record(eventAt(2000));
    EXPECT_EQ(history.events().size(), 1000u);
    EXPECT_EQ(history.events().back(), stored[998]);
    EXPECT_EQ(changes.count(), 2); // inserted, then trimmed
}

TEST_F(HistoryFileTest, UndecodableFileIsSetAsideAndClearDeletesTheCopy)
{
    write(newFile(), "{not json");
    auto store = persistence();
    ShortcutCoachHistory history(store, 1000);
    EXPECT_TRUE(history.events().empty());
    EXPECT_TRUE(store->store().isWritable());
    const QStringList aside = QDir(coachFolder()).entryList({"coaching-events.unreadable-*.json"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(read(coachFolder() + "/" + aside.first()), "{not json");

    history.clear();
    EXPECT_TRUE(QDir(coachFolder()).entryList({"coaching-events.unreadable-*"}, QDir::Files).isEmpty());
}

TEST_F(HistoryFileTest, LaterVersionIsListedReadOnlyUntilCleared)
{
    const CoachingEvent event = eventAt(42);
    QJsonObject envelope{{"version", 2}, {"contents", QJsonArray{support::encode(event)}}};
    const QByteArray later = QJsonDocument(envelope).toJson(QJsonDocument::Compact);
    write(newFile(), later);
    auto store = persistence();
    ShortcutCoachHistory history(store, 1000);
    EXPECT_EQ(history.events(), std::vector<CoachingEvent>{event});
    EXPECT_TRUE(store->store().holdsALaterBuildsFile());

    const CoachingEvent fresh = eventAt(99);
    try {
        history.record(fresh);
        FAIL() << "a later build's file was written";
    } catch (const foundation::JSONFileStoreError& error) {
        EXPECT_EQ(error.code(), foundation::JSONFileStoreError::Code::readOnly);
    }
    EXPECT_EQ(history.events().front(), fresh); // kept in memory
    EXPECT_EQ(read(newFile()), later);

    history.clear();
    EXPECT_TRUE(store->store().isWritable());
    EXPECT_FALSE(store->store().holdsALaterBuildsFile());
    EXPECT_TRUE(decodeFile(newFile()).empty());
    history.record(fresh);
    EXPECT_EQ(decodeFile(newFile()), std::vector<CoachingEvent>{fresh});
}

TEST_F(HistoryFileTest, FileLeftInTheOldPlaceIsUsedThereWhileCopiesGoToTheCoachFolder)
{
    paths.leftInOldPlace.insert(foundation::VellumetFolderItem::coachingEvents);
    const QString oldFile = paths.vellumetFolder + "/coaching-events.json";
    const JSONEventPersistence::Location location = JSONEventPersistence::location(paths);
    EXPECT_EQ(location.path, oldFile);
    EXPECT_EQ(location.copiesFolder, coachFolder());

    const CoachingEvent event = eventAt(7);
    write(oldFile, support::encodeJson(std::vector<CoachingEvent>{event}));
    ShortcutCoachHistory history(persistence(), 1000);
    EXPECT_EQ(history.events(), std::vector<CoachingEvent>{event});
    const CoachingEvent fresh = eventAt(8);
    history.record(fresh);
    EXPECT_EQ(decodeFile(oldFile), (std::vector<CoachingEvent>{fresh, event}));
    EXPECT_FALSE(QFileInfo::exists(newFile()));

    write(oldFile, "[broken");
    ShortcutCoachHistory reloaded(persistence(), 1000);
    EXPECT_EQ(QDir(coachFolder()).entryList({"coaching-events.unreadable-*.json"}, QDir::Files).size(), 1);
}

TEST_F(HistoryFileTest, WriteFailureReachesTheCallerWithTheEventKept)
{
    // A file standing where the coach folder must be.
    write(coachFolder(), "in the way");
    ShortcutCoachHistory history(persistence(), 1000);
    const CoachingEvent event = eventAt(1);
    EXPECT_ANY_THROW(history.record(event));
    EXPECT_EQ(history.events(), std::vector<CoachingEvent>{event});
}

class FailingLoad final : public EventPersistence {
public:
    std::vector<CoachingEvent> load() override { throw foundation::JSONFileStoreError(); }
    void save(const std::vector<CoachingEvent>& events) override { saved = events; }
    void remove() override { ++removals; }
    std::vector<CoachingEvent> saved;
    int removals = 0;
};

TEST(ShortcutCoachHistoryTest, FailingLoadIsLoggedAndStartsEmpty)
{
    support::ScopedLogCapture capture;
    auto persistence = std::make_shared<FailingLoad>();
    ShortcutCoachHistory history(persistence, 1000);
    EXPECT_TRUE(history.events().empty());
    EXPECT_EQ(capture.messages("shortcut-coach"),
              QStringList{"failed stage=history-read domain=JSONFileStoreError code=0"});
    history.record(eventAt(3));
    EXPECT_EQ(persistence->saved.size(), 1u);
    QSignalSpy limitChanges(&history, &ShortcutCoachHistory::limitChanged);
    history.clear();
    EXPECT_EQ(limitChanges.count(), 0); // already at capacity
    EXPECT_EQ(persistence->removals, 1);
}

} // namespace
} // namespace vl::coach
