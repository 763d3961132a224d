#include "quicksearch/stores/application_usage_store.h"
#include "quicksearch/stores/recent_item_store.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vl::quicksearch;

namespace {

const QDateTime kStoresNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QJsonObject readObject(const QString& path)
{
    return QJsonDocument::fromJson(readFile(path)).object();
}

QString seconds(const QDateTime& date)
{
    return QString::number(vl::support::toReferenceSeconds(date), 'f', 0);
}

} // namespace

TEST(ApplicationUsage, ScoresAndTheOneDayBoundary)
{
    QTemporaryDir dir;
    ApplicationUsageStore store(dir.filePath("u.json"), nullptr, [] { return kStoresNow; });
    struct Case {
        qint64 count;
        qint64 ageSeconds;
        qint64 score;
    };
    const std::vector<Case> cases{
        {3, 2 * 3600, 5500},     {25, 10 * 86400, 30250}, {20, 10 * 86400, 30250}, {1, 40 * 86400, 1500},
        {1, 86400, 2100},        {1, 86399, 2500},       {1, -3600, 2500},         {1, 604800, 1750},
        {1, 2592000, 1500},      {1, 2591999, 1750},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store.usageScore(ApplicationUsageRecord{c.count, kStoresNow.addSecs(-c.ageSeconds)}), c.score)
            << c.count << " " << c.ageSeconds;
    EXPECT_EQ(store.usageScore(std::nullopt), 0);
}

TEST(ApplicationUsage, LoadOutcomes)
{
    struct Case {
        const char* name;
        QByteArray contents; // empty: no file
        std::vector<QString> keys;
        bool writable;
    };
    const QString record = QStringLiteral(R"({"launchCount":%1,"lastOpenedAt":700000000})");
    const std::vector<Case> cases{
        {"missing", {}, {}, true},
        {"bare", QStringLiteral(R"({"a":%1,"b":%2})").arg(record.arg(2), record.arg(0)).toUtf8(), {"a"}, true},
        {"envelope", QStringLiteral(R"({"version":1,"contents":{"a":%1,"n":%2}})").arg(record.arg(1), record.arg(-3)).toUtf8(),
         {"a"}, true},
        {"later version", QStringLiteral(R"({"version":2,"contents":{"a":%1}})").arg(record.arg(1)).toUtf8(), {"a"},
         false},
        {"undecodable", "{not json", {}, true},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("quick_search/application-usage.json");
        if (!c.contents.isEmpty())
            writeFile(path, c.contents);
        ApplicationUsageStore store(path, nullptr, [] { return kStoresNow; });
        std::vector<QString> keys;
        for (const auto& [key, value] : store.records())
            keys.push_back(key);
        EXPECT_EQ(keys, c.keys) << c.name;
        EXPECT_EQ(store.fileStore().isWritable(), c.writable) << c.name;

        const QByteArray before = readFile(path);
        store.recordOpen("z");
        EXPECT_EQ(store.records().at("z"), (ApplicationUsageRecord{1, kStoresNow})) << c.name;
        if (c.writable)
            EXPECT_EQ(readObject(path).value("z").toObject().value("launchCount").toInt(), 1) << c.name;
        else
            EXPECT_EQ(readFile(path), before) << c.name;
    }
}

TEST(ApplicationUsage, UnreadableFileIsNeverWritten)
{
    QTemporaryDir dir;
    // A folder stands where the file must be.
    const QString path = dir.filePath("application-usage.json");
    QDir().mkpath(path);
    ApplicationUsageStore store(path, nullptr, [] { return kStoresNow; });
    EXPECT_FALSE(store.fileStore().isWritable());
    store.recordOpen("a");
    store.recordOpen("a");
    EXPECT_EQ(store.records().at("a").launchCount, 2);
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(ApplicationUsage, MoveRecord)
{
    const QDateTime march1(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    const QDateTime march5(QDate(2026, 3, 5), QTime(9, 0), Qt::UTC);
    const QString both = QStringLiteral(R"({"command:screencast":{"launchCount":2,"lastOpenedAt":%1},)"
                                        R"("command:screenshotTools":{"launchCount":3,"lastOpenedAt":%2},)"
                                        R"("other":{"launchCount":1,"lastOpenedAt":%1}})")
                             .arg(seconds(march1), seconds(march5));
    struct Case {
        const char* name;
        QByteArray contents;
        bool enveloped;
    };
    const std::vector<Case> cases{
        {"bare", both.toUtf8(), false},
        {"enveloped", QStringLiteral(R"({"version":1,"contents":%1})").arg(both).toUtf8(), true},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("application-usage.json");
        writeFile(path, c.contents);
        ApplicationUsageStore::moveRecord("command:screencast", "command:screenshotTools", path);
        QJsonObject root = readObject(path);
        EXPECT_EQ(root.contains("version"), c.enveloped) << c.name;
        if (c.enveloped) {
            EXPECT_EQ(root.value("version").toInt(), 1);
            root = root.value("contents").toObject();
        }
        EXPECT_FALSE(root.contains("command:screencast")) << c.name;
        EXPECT_TRUE(root.contains("other")) << c.name;
        const auto moved = vl::support::decodeValue<ApplicationUsageRecord>(root.value("command:screenshotTools"));
        EXPECT_EQ(moved, (ApplicationUsageRecord{5, march5})) << c.name;

        // The store reads the result back.
        ApplicationUsageStore store(path, nullptr, [] { return kStoresNow; });
        EXPECT_EQ(store.records().at("command:screenshotTools").launchCount, 5) << c.name;
    }

    // Nothing under the old key, a later build's file, or no JSON: byte for byte unchanged.
    for (const QByteArray& unchanged :
         {QByteArray(R"({"x":{"launchCount":1,"lastOpenedAt":1}})"),
          QByteArray(R"({"version":2,"contents":{"command:screencast":{"launchCount":1,"lastOpenedAt":1}}})"),
          QByteArray("garbage")}) {
        QTemporaryDir dir;
        const QString path = dir.filePath("application-usage.json");
        writeFile(path, unchanged);
        ApplicationUsageStore::moveRecord("command:screencast", "command:screenshotTools", path);
        EXPECT_EQ(readFile(path), unchanged);
    }
    QTemporaryDir dir;
    ApplicationUsageStore::moveRecord("a", "b", dir.filePath("none.json"));
    EXPECT_FALSE(QFile::exists(dir.filePath("none.json")));
}

namespace {

QByteArray recentsJson(const QStringList& urls, const QString& kind = "File")
{
    QStringList entries;
    for (const QString& url : urls)
        entries << QStringLiteral(R"({"result":{"url":"%1","kind":"%2"},"openedAt":700000000})").arg(url, kind);
    return "[" + entries.join(",").toUtf8() + "]";
}

std::vector<QString> paths(const RecentItemStore& store)
{
    std::vector<QString> out;
    for (const auto& item : store.items())
        out.push_back(item.result.url.toLocalFile());
    return out;
}

} // namespace

TEST(RecentItems, LoadOutcomes)
{
    struct Case {
        const char* name;
        QByteArray contents;
        qint64 limit;
        std::vector<QString> paths;
        bool writable;
        bool setAside;
    };
    const std::vector<Case> cases{
        {"missing", {}, 10, {}, true, false},
        {"bare with a repeat", recentsJson({"file:///a", "file:///b", "file:///a"}), 10, {"/a", "/b"}, true, false},
        {"over the limit", recentsJson({"file:///a", "file:///b", "file:///c"}), 2, {"/a", "/b"}, true, false},
        {"only file addresses", recentsJson({"https://example.com/x", "file:///a", "smb://host/share"}), 10, {"/a"},
         true, false},
        {"envelope", "{\"version\":1,\"contents\":" + recentsJson({"file:///a"}) + "}", 10, {"/a"}, true, false},
        {"later version", "{\"version\":2,\"contents\":" + recentsJson({"file:///a"}) + "}", 10, {"/a"}, false, false},
        {"unknown kind", recentsJson({"file:///a"}, "application"), 10, {}, true, true},
        {"limit zero", recentsJson({"file:///a", "file:///b"}), 0, {"/a"}, true, false},
        {"negative limit", recentsJson({"file:///a", "file:///b"}), -4, {"/a"}, true, false},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("quick_search/recent-items.json");
        if (!c.contents.isEmpty())
            writeFile(path, c.contents);
        RecentItemStore store(path, c.limit, nullptr, [] { return kStoresNow; });
        EXPECT_EQ(paths(store), c.paths) << c.name;
        EXPECT_EQ(store.fileStore().isWritable(), c.writable) << c.name;
        EXPECT_EQ(!QFile::exists(path) && !c.contents.isEmpty(), c.setAside) << c.name;
        // Loading never writes.
        if (!c.contents.isEmpty() && !c.setAside) {
            EXPECT_EQ(readFile(path), c.contents) << c.name;
        }
    }
}

TEST(RecentItems, RecordRemoveAndClear)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("quick_search/recent-items.json");
    QDateTime now = kStoresNow;
    RecentItemStore store(path, 10, nullptr, [&] { return now; });
    QSignalSpy changes(&store, &RecentItemStore::itemsChanged);
    for (int i = 0; i < 11; ++i) {
        now = kStoresNow.addSecs(i);
        store.record(QuickSearchResult::file(QStringLiteral("/f%1").arg(i)));
    }
    ASSERT_EQ(store.items().size(), 10u);
    EXPECT_EQ(store.items().front().result.url.toLocalFile(), "/f10");
    EXPECT_EQ(store.items().back().result.url.toLocalFile(), "/f1");

    // Recording a listed address moves it to the front with the new date and kind.
    now = kStoresNow.addDays(1);
    store.record(QuickSearchResult::folder("/f5"));
    ASSERT_EQ(store.items().size(), 10u);
    EXPECT_EQ(store.items().front(), (RecentItem{QuickSearchResult::folder("/f5"), now}));
    EXPECT_EQ(changes.count(), 12);

    RecentItemStore reread(path, 10, nullptr, [] { return kStoresNow; });
    EXPECT_EQ(reread.items(), store.items());

    store.remove(QuickSearchResult::file("/f5"));
    EXPECT_EQ(store.items().size(), 9u);
    store.clear();
    EXPECT_TRUE(store.items().empty());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(RecentItems, ClearMakesAnUnreadableFileWritableAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("recent-items.json");
    // A folder that cannot be read as the file and cannot be set aside either...
    QDir().mkpath(path + "/inside");
    RecentItemStore store(path, 10, nullptr, [] { return kStoresNow; });
    EXPECT_FALSE(store.fileStore().isWritable());
    store.record(QuickSearchResult::file("/a"));
    EXPECT_TRUE(QFileInfo(path).isDir());
    // ... is not removable as a file; replace it by a plain unreadable-looking file instead.
    QDir(path).removeRecursively();
    writeFile(path, "x");
    store.clear();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(store.fileStore().isWritable());
    store.record(QuickSearchResult::file("/b"));
    EXPECT_TRUE(QFile::exists(path));
}
