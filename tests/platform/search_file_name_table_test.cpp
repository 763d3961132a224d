// The file-name table behind the file search, and the simulated search that tests of the
// Quick Search model drive: matching ignores case and diacritics, answers come in file-name
// order and at most the limit, removed subtrees disappear, and only the current search is
// answered.
#include "platform/search/file_name_table.h"
#include "platform/search/simulated_file_search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSignalSpy>

using vl::platform::FileNameTable;
using vl::platform::FileSearchResult;
using vl::platform::FileSearching;
using vl::platform::SimulatedFileSearch;

namespace {

std::string_view bytes(const char* text)
{
    return std::string_view(text);
}

QStringList paths(const std::vector<FileSearchResult>& results)
{
    QStringList list;
    for (const auto& result : results)
        list.append(result.path);
    return list;
}

class FileNameTableTest : public ::testing::Test {
protected:
    FileNameTable table{QStringLiteral("/home/ada")};
    FileNameTable::EntryId documents = table.add(FileNameTable::root, bytes("Documents"), true);
    FileNameTable::EntryId music = table.add(FileNameTable::root, bytes("Música"), true);
};

TEST_F(FileNameTableTest, MatchesIgnoringCaseAndDiacritics)
{
    table.add(documents, bytes("Café Menu.pdf"), false);
    table.add(documents, bytes("STRASSE.txt"), false);
    table.add(music, bytes("Ärger.mp3"), false);
    table.add(documents, bytes("notes.txt"), false);

    struct Case {
        const char* text;
        QStringList expected;
    };
    const Case cases[] = {
        {"cafe", {QStringLiteral("/home/ada/Documents/Café Menu.pdf")}},
        {"CAFÉ M", {QStringLiteral("/home/ada/Documents/Café Menu.pdf")}},
        {"straße", {QStringLiteral("/home/ada/Documents/STRASSE.txt")}},
        {"arger", {QStringLiteral("/home/ada/Música/Ärger.mp3")}},
        {"musica", {QStringLiteral("/home/ada/Música")}},
        {"zzz", {}},
        {"", {}},
        {"  ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paths(table.search(QString::fromUtf8(c.text), 30)), c.expected) << c.text;
}

TEST_F(FileNameTableTest, AnswersInFileNameOrderAndReportsFolders)
{
    table.add(music, bytes("b report"), false);
    table.add(documents, bytes("A Report"), false);
    table.add(documents, bytes("reports"), true);
    table.add(FileNameTable::root, bytes("a report"), false);

    const auto results = table.search(QStringLiteral("report"), 30);
    // Names equal but for case: the upper-case one first.
    EXPECT_EQ(paths(results), (QStringList{QStringLiteral("/home/ada/Documents/A Report"), QStringLiteral("/home/ada/a report"),
                                           QStringLiteral("/home/ada/Música/b report"),
                                           QStringLiteral("/home/ada/Documents/reports")}));
    ASSERT_EQ(results.size(), 4u);
    EXPECT_FALSE(results[0].isFolder);
    EXPECT_TRUE(results[3].isFolder);
}

TEST_F(FileNameTableTest, KeepsTheFirstResultsUpToTheLimit)
{
    for (int i = 99; i >= 0; --i) {
        const QByteArray name = QStringLiteral("photo %1.jpg").arg(i, 3, 10, QLatin1Char('0')).toUtf8();
        table.add(documents, std::string_view(name.constData(), std::size_t(name.size())), false);
    }
    const auto results = table.search(QStringLiteral("photo"), 30);
    ASSERT_EQ(results.size(), 30u);
    EXPECT_EQ(results.front().path, QStringLiteral("/home/ada/Documents/photo 000.jpg"));
    EXPECT_EQ(results.back().path, QStringLiteral("/home/ada/Documents/photo 029.jpg"));
}

TEST_F(FileNameTableTest, RemovingAFolderRemovesEverythingBelowIt)
{
    const auto inner = table.add(documents, bytes("taxes"), true);
    table.add(inner, bytes("taxes 2025.pdf"), false);
    table.add(music, bytes("taxes song.mp3"), false);
    EXPECT_EQ(table.size(), 5u);

    std::vector<FileNameTable::EntryId> removedFolders;
    table.remove(documents, [&](FileNameTable::EntryId id) { removedFolders.push_back(id); });

    EXPECT_THAT(removedFolders, ::testing::UnorderedElementsAre(documents, inner));
    EXPECT_EQ(paths(table.search(QStringLiteral("taxes"), 30)), QStringList{QStringLiteral("/home/ada/Música/taxes song.mp3")});
    EXPECT_EQ(table.child(FileNameTable::root, bytes("Documents")), FileNameTable::none);
    EXPECT_EQ(table.size(), 2u);
}

TEST_F(FileNameTableTest, AStoppedSearchAnswersNothing)
{
    for (int i = 0; i < 40000; ++i)
        table.add(documents, bytes("match"), false);
    EXPECT_TRUE(table.search(QStringLiteral("match"), 30, [] { return true; }).empty());
    EXPECT_EQ(table.search(QStringLiteral("match"), 30, [] { return false; }).size(), 30u);
}

// Typing on narrows the last search's matches; the answers are those of a table that never searched
// before, whatever was typed first, and a change of the table between two keystrokes is seen.
TEST(FileNameTableTyping, EachKeystrokeAnswersAsAFreshSearchWould)
{
    const char* const words[] = {"report", "Rapport", "résumé", "repair", "prepare", "notes", "Re-Port"};
    FileNameTable typed(QStringLiteral("/home/ada"));
    FileNameTable fresh(QStringLiteral("/home/ada"));
    for (FileNameTable* table : {&typed, &fresh}) {
        for (int folder = 0; folder < 40; ++folder) {
            const auto id = table->add(FileNameTable::root, QStringLiteral("folder %1").arg(folder).toStdString(), true);
            for (int file = 0; file < 25; ++file)
                table->add(id, QStringLiteral("%1 %2.txt").arg(QString::fromUtf8(words[(folder + file) % 7])).arg(file).toStdString(),
                           false);
        }
    }
    for (const QStringList& keystrokes : {QStringList{"r", "re", "rep", "repo", "report"},
                                           QStringList{"e", "ep", "epa", "r", "re", "res", "résu"},
                                           QStringList{"o", "or", "ort", "port", "-port"}}) {
        for (const QString& text : keystrokes) {
            const auto expected = paths(fresh.search(text, 30));
            // The fresh table forgets what it searched: a search of nothing in common first.
            fresh.search(QStringLiteral("\u2603"), 30);
            EXPECT_EQ(paths(typed.search(text, 30)), expected) << text.toStdString();
        }
    }
    // A file made between two keystrokes is found by the second.
    EXPECT_TRUE(paths(typed.search(QStringLiteral("zebra"), 30)).isEmpty());
    typed.add(FileNameTable::root, bytes("zebra quokka.txt"), false);
    EXPECT_EQ(paths(typed.search(QStringLiteral("zebra q"), 30)), QStringList{QStringLiteral("/home/ada/zebra quokka.txt")});
    // And one removed is gone from the next.
    const auto reports = typed.search(QStringLiteral("repor"), 1000).size();
    typed.remove(typed.child(FileNameTable::root, bytes("folder 0")));
    EXPECT_LT(typed.search(QStringLiteral("report"), 1000).size(), reports);
}

TEST(SimulatedFileSearchTest, AnswersOnlyTheCurrentSearch)
{
    SimulatedFileSearch search(QStringLiteral("/home/ada"));
    search.addEntry(QStringLiteral("Documents/plan.txt"));
    search.addEntry(QStringLiteral("Projects"), true);
    QSignalSpy answers(&search, &FileSearching::resultsReady);
    search.start();

    search.search(QStringLiteral("pla"));
    search.search(QStringLiteral("proj"));
    ASSERT_TRUE(search.answer());
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0][0].toString(), QStringLiteral("proj"));
    const auto results = answers[0][1].value<std::vector<FileSearchResult>>();
    EXPECT_EQ(results, (std::vector<FileSearchResult>{{QStringLiteral("/home/ada/Projects"), true}}));

    search.cancel();
    EXPECT_FALSE(search.answer());
    EXPECT_EQ(answers.size(), 1);
}

TEST(SimulatedFileSearchTest, AnswersAgainWhenEntriesChange)
{
    SimulatedFileSearch search(QStringLiteral("/home/ada"));
    search.setAnswersImmediately(true);
    QSignalSpy answers(&search, &FileSearching::resultsReady);
    search.start();
    search.search(QStringLiteral("invoice"));
    search.addEntry(QStringLiteral("Downloads/invoice.pdf"));
    ASSERT_EQ(answers.size(), 2);
    EXPECT_TRUE(answers[0][1].value<std::vector<FileSearchResult>>().empty());
    EXPECT_EQ(answers[1][1].value<std::vector<FileSearchResult>>().size(), 1u);
    search.removeEntry(QStringLiteral("Downloads"));
    EXPECT_TRUE(answers.last()[1].value<std::vector<FileSearchResult>>().empty());
}

} // namespace
