#pragma once

// The names of one folder tree, held compactly for "name contains the text" searches: every entry
// keeps its parent and its folded name (case and diacritics folded); the folded names lie one
// after another in one text, each ended by a zero byte (which no file name holds), so a search is
// a single substring scan over that text, and a path is built only for the few entries answered.
// A name that differs from its folded form is kept beside it in a second arena.
//
// Entry 0 is the root folder itself; it has no name and is never answered. Not thread-safe: one
// thread owns a table (the file index's worker).
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::platform {

struct FileSearchResult {
    QString path;
    bool isFolder = false;

    friend bool operator==(const FileSearchResult&, const FileSearchResult&) = default;
};

class FileNameTable {
public:
    using EntryId = std::uint32_t;
    static constexpr EntryId root = 0;
    static constexpr EntryId none = 0xFFFFFFFFu;

    explicit FileNameTable(QString rootPath = {});

    const QString& rootPath() const { return m_rootPath; }
    // Forgets every entry but the root.
    void clear();

    // Adds a child named `name` (raw file-system bytes, UTF-8 on this desktop) under the folder
    // `parent`; answers its id.
    EntryId add(EntryId parent, std::string_view name, bool isFolder);
    // The live child of `parent` with exactly this name, or none.
    EntryId child(EntryId parent, std::string_view name) const;
    // Removes the entry and everything below it; calls `removed` for each removed folder (so its
    // watch can be dropped). The root cannot be removed.
    void remove(EntryId entry, const std::function<void(EntryId)>& removed = {});

    bool isAlive(EntryId entry) const;
    bool isFolder(EntryId entry) const;
    EntryId parent(EntryId entry) const;
    std::string_view name(EntryId entry) const;
    // The absolute path: the root path, then the names down to the entry.
    QString path(EntryId entry) const;
    // The number of live entries without the root.
    std::size_t size() const { return m_alive; }
    // Bytes held by the table (entries and arena), for the memory figure.
    std::size_t memoryUsage() const;

    // The entries whose folded name contains the folded text, ordered by file name (folded name,
    // then the name itself, then the path), at most `limit`. An empty folded text answers nothing.
    // `shouldStop` is asked now and then during the pass; when it answers true the search ends
    // with nothing. A text that contains the last one searched (the user typed on) and an
    // unchanged table look only among the last search's matches.
    std::vector<FileSearchResult> search(const QString& text, std::size_t limit,
                                         const std::function<bool()>& shouldStop = {}) const;

    // The folded form of a name or a search text, as the table compares them.
    static std::string foldedKey(const QString& text);

private:
    struct Entry {
        std::uint32_t parent;
        std::uint32_t firstChild;
        std::uint32_t nextSibling;
        std::uint32_t nameOffset;
        std::uint32_t foldedOffset;
        std::uint16_t nameLength;
        std::uint16_t foldedLength;
        std::uint8_t flags;
    };
    enum Flag : std::uint8_t { alive = 1, folder = 2, nameIsFolded = 4 };

    std::string_view folded(const Entry& entry) const;
    // The entry whose folded name holds the byte at `offset`, looked for from `from` onward.
    EntryId entryAt(std::size_t offset, EntryId from) const;

    // Every match of the last search, kept so that the next keystroke narrows them.
    struct LastSearch {
        std::string needle;
        std::vector<EntryId> matches;
        std::uint64_t generation = 0;
    };

    QString m_rootPath;
    std::vector<Entry> m_entries;
    // Names that differ from their folded form.
    std::string m_arena;
    // Every entry's folded name followed by a zero byte, in entry order.
    std::string m_folded;
    std::size_t m_alive = 0;
    // Counts changes of the table, so that a kept search is used only on the table it ran on.
    std::uint64_t m_generation = 1;
    mutable LastSearch m_lastSearch;
};

} // namespace vl::platform
