#pragma once

// The names of one folder tree, held compactly for "name contains the text" searches: every entry
// keeps its parent and its folded name (case and diacritics folded); the folded names lie one
// after another in one text, each ended by a zero byte (which no file name holds), so a search is
// a substring scan over that text, and a path is built only for the few entries answered.
// A name that differs from its folded form is kept beside it in a second arena.
//
// `seal()` renumbers the entries in answer order (folded name, then name, then path) and lays the
// folded text out in that order: a search then reads the text from the start and stops at the
// limit-th match, so a common text costs a few matches and only a rare one reads everything.
// Entries added after the last seal form an unordered tail that every search reads whole.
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

    // The entries whose folded name contains the folded text, ordered by file name (folded name,
    // then the name itself, then the path), at most `limit`. An empty folded text answers nothing.
    // `shouldStop` is asked now and then during the pass; when it answers true the search ends
    // with nothing. A text that contains the last one searched (the user typed on) and an
    // unchanged table look only among the last search's matches and read on where it stopped.
    std::vector<FileSearchResult> search(const QString& text, std::size_t limit,
                                         const std::function<bool()>& shouldStop = {}) const;

    // Renumbers the live entries in answer order, drops the removed ones and releases spare
    // capacity. Answers, for each id before the call, its id after it (none for a removed one);
    // ids kept elsewhere must be mapped through it.
    std::vector<EntryId> seal();
    // Whether enough was added or removed since the last seal that searches slow down.
    bool sealIsDue() const;
    // The entries in answer order, from 1; those past it were added since the last seal.
    EntryId sealedEnd() const { return m_sealed; }

    // The folded form of a name or a search text, as the table compares them.
    static std::string foldedKey(const QString& text);

private:
    struct Entry {
        // The parent's id in the low bits, the flags in the top three.
        std::uint32_t parentAndFlags;
        std::uint32_t firstChild;
        std::uint32_t nextSibling;
        // Where the name lies in m_names, unless it is its own folded form.
        std::uint32_t nameOffset;
    };
    static constexpr std::uint32_t kIdMask = 0x1FFFFFFFu;
    static constexpr std::uint32_t kAlive = 1u << 29;
    static constexpr std::uint32_t kFolder = 1u << 30;
    static constexpr std::uint32_t kNameIsFolded = 1u << 31;
    // Every kMarkStride-th entry's offset in the folded text is kept; the others are found by
    // stepping over the zero bytes after it.
    static constexpr std::uint32_t kMarkStride = 8;
    // The kinds of bytes (each letter, each digit, the rest in 28 groups) that the folded names of
    // each run of kBlock entries hold: a search skips the runs that lack one of its text's.
    static constexpr std::uint32_t kBlock = 16;
    static std::uint64_t byteKinds(std::string_view text);

    // Where an entry's folded name begins in m_folded.
    std::size_t foldedOffset(EntryId entry) const;
    std::string_view folded(EntryId entry) const;
    bool alive(EntryId entry) const { return (m_entries[entry].parentAndFlags & kAlive) != 0; }
    // Answer order: folded name, then name, then path.
    bool ranksBefore(EntryId a, EntryId b) const;

    // An entry and where its folded name begins.
    struct Position {
        std::size_t offset = 0;
        EntryId id = 0;
    };
    // Reads the folded names of the entries from `from` up to `to` and calls `take` with each live
    // entry whose folded name contains `needle`, in order, until `take` answers false. Answers
    // where the reading stopped (the entry after the last one taken, or `to`), or nothing when
    // `shouldStop` did.
    template <typename Take>
    std::optional<Position> scan(Position from, Position to, std::string_view needle, Take&& take,
                                 const std::function<bool()>& shouldStop) const;
    // Moves `cursor` forward to the entry whose folded name holds the byte at `offset`; answers the
    // offset of that name's ending zero.
    std::size_t advanceTo(Position& cursor, std::size_t offset) const;

    // What the last search found, kept so that the next keystroke narrows it: the live matches in
    // the ordered part before `stop`, and every live match in the tail.
    struct LastSearch {
        std::string needle;
        std::vector<EntryId> ordered;
        Position stop;
        std::vector<EntryId> tail;
        std::uint64_t generation = 0;
    };

    QString m_rootPath;
    std::vector<Entry> m_entries;
    // Every entry's folded name followed by a zero byte, in entry order (the root's is empty).
    std::string m_folded;
    // The offset in m_folded of entries 0, kMarkStride, 2 * kMarkStride, ...
    std::vector<std::uint32_t> m_marks;
    // byteKinds() of each run of kBlock entries (entries 0 to 15, 16 to 31, ...).
    std::vector<std::uint64_t> m_blockKinds;
    // Names that differ from their folded form, each followed by a zero byte.
    std::string m_names;
    // Entries [1, m_sealed) are in answer order; their folded names end before m_sealedText.
    EntryId m_sealed = 1;
    std::size_t m_sealedText = 1;
    std::size_t m_alive = 0;
    // Counts changes of the table, so that a kept search is used only on the table it ran on.
    std::uint64_t m_generation = 1;
    mutable LastSearch m_lastSearch;
};

} // namespace vl::platform
