// The file-name table behind the file search, and the simulated search that tests of the
// Quick Search model drive: matching ignores case and diacritics, answers come in file-name
// order and at most the limit, removed subtrees disappear, a table laid out in answer order (and
// entries added or removed after that) answers exactly as a full sort of every match would, and
// only the current search is answered.
#include "platform/search/file_name_table.h"
#include "platform/search/simulated_file_search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <tuple>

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

// What a search must answer, worked out the slow way: every live entry, its folded name found
// apart from the table, the matches fully sorted by folded name, then name, then path.
class RankingReference {
public:
    void add(const QString& path, std::string_view name)
    {
        m_items.push_back(Item{FileNameTable::foldedKey(QString::fromUtf8(name.data(), qsizetype(name.size()))),
                               std::string(name), path, true});
    }
    void remove(const QString& path)
    {
        for (Item& item : m_items) {
            if (item.path == path || item.path.startsWith(path + QLatin1Char('/')))
                item.alive = false;
        }
    }
    QStringList search(const QString& text, std::size_t limit) const
    {
        const std::string needle = FileNameTable::foldedKey(text);
        std::vector<const Item*> matches;
        for (const Item& item : m_items) {
            if (item.alive && !needle.empty() && item.folded.find(needle) != std::string::npos)
                matches.push_back(&item);
        }
        std::sort(matches.begin(), matches.end(), [](const Item* a, const Item* b) {
            return std::tie(a->folded, a->name) < std::tie(b->folded, b->name)
                   || (std::tie(a->folded, a->name) == std::tie(b->folded, b->name) && a->path < b->path);
        });
        QStringList paths;
        for (std::size_t i = 0; i < matches.size() && i < limit; ++i)
            paths.append(matches[i]->path);
        return paths;
    }

private:
    struct Item {
        std::string folded;
        std::string name;
        QString path;
        bool alive;
    };
    std::vector<Item> m_items;
};

// A table and its reference filled alike: names that repeat in many folders (so that ties go by
// path), differ only by case or accents, or hold digits, three folders deep.
class FileNameTableRanking : public ::testing::Test {
protected:
    void fill(int folders, int seed)
    {
        static const char* const words[] = {"Report", "report", "RÉSUMÉ", "résumé", "Straße", "strasse", "notes",
                                            "Notes", "a", "photo", "Photo", "x1", "12 monkeys", "Ärger"};
        unsigned state = unsigned(seed);
        const auto next = [&state](unsigned range) {
            state = state * 1103515245u + 12345u;
            return (state >> 16) % range;
        };
        for (int f = 0; f < folders; ++f) {
            FileNameTable::EntryId parent = FileNameTable::root;
            QString parentPath = table.rootPath();
            // A folder one to three deep, named like the files (so folders match too).
            for (unsigned depth = 0, levels = 1 + next(3); depth < levels; ++depth) {
                const std::string name = std::string(words[next(14)]) + " " + std::to_string(next(4));
                const FileNameTable::EntryId existing = table.child(parent, name);
                parentPath += QLatin1Char('/') + QString::fromStdString(name);
                if (existing != FileNameTable::none) {
                    parent = existing;
                    continue;
                }
                parent = table.add(parent, name, true);
                reference.add(parentPath, name);
            }
            for (unsigned file = 0, files = next(12); file < files; ++file) {
                const std::string name = std::string(words[next(14)]) + (next(2) ? "" : " " + std::to_string(next(30))) + ".txt";
                if (table.child(parent, name) != FileNameTable::none)
                    continue;
                table.add(parent, name, false);
                reference.add(parentPath + QLatin1Char('/') + QString::fromStdString(name), name);
            }
        }
    }

    // Removes the live entry with the lowest id whose name begins with `prefix`, from both.
    void removeFirst(const std::string& prefix)
    {
        for (FileNameTable::EntryId id = 1; table.parent(id) != FileNameTable::none; ++id) {
            if (table.isAlive(id) && table.name(id).substr(0, prefix.size()) == prefix) {
                reference.remove(table.path(id));
                table.remove(id);
                return;
            }
        }
        ADD_FAILURE() << "no entry begins with " << prefix;
    }

    // Every text of the list searched afresh, then typed on letter by letter, at two limits.
    void expectSearchesMatchTheReference(const char* stage)
    {
        const QStringList fresh = {"e", "r", "1", "x", "a", ".", "re", "es", "12", "report", "RESUME", "résumé",
                                   "straße", "ss", "arg", "notes 2", "photo 3.txt", "zebra"};
        for (const std::size_t limit : {std::size_t(30), std::size_t(4)}) {
            for (const QString& text : fresh) {
                table.search(QStringLiteral("\u2603"), 30); // forgets the last search
                EXPECT_EQ(paths(table.search(text, limit)), reference.search(text, limit))
                    << stage << ", fresh \"" << text.toStdString() << "\", limit " << limit;
            }
            for (const QString& word : {QStringLiteral("report 3.txt"), QStringLiteral("résumé 12"), QStringLiteral("12 monkeys")}) {
                table.search(QStringLiteral("\u2603"), 30);
                for (qsizetype length = 1; length <= word.size(); ++length) {
                    const QString text = word.left(length);
                    EXPECT_EQ(paths(table.search(text, limit)), reference.search(text, limit))
                        << stage << ", typed \"" << text.toStdString() << "\", limit " << limit;
                }
            }
        }
    }

    FileNameTable table{QStringLiteral("/home/ada")};
    RankingReference reference;
};

TEST_F(FileNameTableRanking, EverySearchAnswersAsAFullSortWould)
{
    fill(400, 7);
    ASSERT_GT(table.size(), 1500u);
    expectSearchesMatchTheReference("in order of adding");

    table.seal();
    EXPECT_EQ(table.sealedEnd(), table.size() + 1);
    expectSearchesMatchTheReference("laid out in answer order");

    // Entries added after the layout (its tail) and removed from either part.
    fill(120, 11);
    EXPECT_LT(table.sealedEnd(), table.size() + 1);
    for (const char* prefix : {"Report", "notes", "x1", "12 monkeys 1", "Ärger"})
        removeFirst(prefix);
    expectSearchesMatchTheReference("with a tail and removals");

    table.seal();
    expectSearchesMatchTheReference("laid out again");
}

// A one-letter text searched afresh reads the ordered names from the start; typed on, it narrows
// what the last search found and reads on from where it stopped. Both give the same first 30.
TEST_F(FileNameTableRanking, ANarrowedSearchAnswersAsAFreshOne)
{
    fill(600, 3);
    table.seal();
    fill(30, 5); // a tail too
    for (const QString& text : {QStringLiteral("o"), QStringLiteral("r"), QStringLiteral("1")}) {
        table.search(QStringLiteral("\u2603"), 30);
        const QStringList fresh = paths(table.search(text, 30));
        ASSERT_EQ(fresh.size(), 30);
        EXPECT_EQ(fresh, reference.search(text, 30));
        // The same text again, and the text reached by typing on from a shorter one, both narrow.
        EXPECT_EQ(paths(table.search(text, 30)), fresh) << text.toStdString();
        table.search(QStringLiteral("\u2603"), 30);
        table.search(QStringLiteral(" "), 30);
        EXPECT_EQ(paths(table.search(QStringLiteral(" ") + text, 30)), reference.search(QStringLiteral(" ") + text, 30));
    }
}

TEST(FileNameTableSeal, RenumbersInAnswerOrderAndKeepsTheTree)
{
    FileNameTable table(QStringLiteral("/home/ada"));
    const auto zed = table.add(FileNameTable::root, bytes("Zed"), true);
    const auto alpha = table.add(zed, bytes("alpha.txt"), false);
    const auto music = table.add(FileNameTable::root, bytes("Música"), true);
    const auto gone = table.add(music, bytes("gone"), true);
    table.add(gone, bytes("inside gone"), false);
    const auto beta = table.add(music, bytes("Beta"), false);
    table.remove(gone);
    const std::vector<QString> before = {table.path(zed), table.path(alpha), table.path(music), table.path(beta)};

    const std::vector<FileNameTable::EntryId> renumbered = table.seal();

    ASSERT_EQ(renumbered.size(), 7u);
    EXPECT_EQ(renumbered[FileNameTable::root], FileNameTable::root);
    EXPECT_EQ(renumbered[gone], FileNameTable::none);
    // Answer order: alpha.txt, Beta, Música, Zed.
    EXPECT_EQ(renumbered[alpha], 1u);
    EXPECT_EQ(renumbered[beta], 2u);
    EXPECT_EQ(renumbered[music], 3u);
    EXPECT_EQ(renumbered[zed], 4u);
    EXPECT_EQ(table.path(renumbered[zed]), before[0]);
    EXPECT_EQ(table.path(renumbered[alpha]), before[1]);
    EXPECT_EQ(table.path(renumbered[music]), before[2]);
    EXPECT_EQ(table.path(renumbered[beta]), before[3]);
    EXPECT_EQ(table.name(renumbered[music]), bytes("Música"));
    EXPECT_TRUE(table.isFolder(renumbered[music]));
    EXPECT_FALSE(table.isFolder(renumbered[beta]));
    EXPECT_EQ(table.parent(renumbered[alpha]), renumbered[zed]);
    EXPECT_EQ(table.child(renumbered[music], bytes("Beta")), renumbered[beta]);
    EXPECT_EQ(table.child(renumbered[music], bytes("gone")), FileNameTable::none);
    EXPECT_EQ(table.size(), 4u);
    // The tree goes on growing and shrinking under its new ids.
    const auto later = table.add(renumbered[zed], bytes("later.txt"), false);
    EXPECT_EQ(table.path(later), QStringLiteral("/home/ada/Zed/later.txt"));
    table.remove(renumbered[zed]);
    EXPECT_TRUE(paths(table.search(QStringLiteral("t"), 30)) == QStringList{QStringLiteral("/home/ada/Música/Beta")});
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
