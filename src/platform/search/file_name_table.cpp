#include "platform/search/file_name_table.h"

#include "support/text_folding.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace vl::platform {

namespace {

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

std::string foldedBytes(std::string_view name)
{
    if (isAscii(name)) {
        std::string result(name);
        for (char& c : result) {
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        }
        return result;
    }
    return FileNameTable::foldedKey(QString::fromUtf8(name.data(), qsizetype(name.size())));
}

} // namespace

FileNameTable::FileNameTable(QString rootPath)
    : m_rootPath(std::move(rootPath))
{
    clear();
}

void FileNameTable::clear()
{
    m_entries.clear();
    m_arena.clear();
    m_folded.clear();
    m_entries.push_back(Entry{none, none, none, 0, 0, 0, 0, std::uint8_t(alive | folder)});
    m_alive = 0;
    ++m_generation;
}

std::string FileNameTable::foldedKey(const QString& text)
{
    const QByteArray bytes = support::foldCaseAndDiacritics(text).toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

FileNameTable::EntryId FileNameTable::add(EntryId parent, std::string_view name, bool isFolder)
{
    const std::string key = foldedBytes(name.substr(0, std::min<std::size_t>(name.size(), 0xFFFF)));
    Entry entry{};
    entry.parent = parent;
    entry.firstChild = none;
    entry.nextSibling = m_entries[parent].firstChild;
    entry.foldedOffset = std::uint32_t(m_folded.size());
    entry.foldedLength = std::uint16_t(std::min<std::size_t>(key.size(), 0xFFFF));
    m_folded.append(key, 0, entry.foldedLength);
    m_folded.push_back('\0');
    entry.flags = std::uint8_t(alive | (isFolder ? folder : 0));
    if (key == name) {
        // Most names are folded already: the folded text is the name.
        entry.flags = std::uint8_t(entry.flags | nameIsFolded);
        entry.nameOffset = entry.foldedOffset;
        entry.nameLength = entry.foldedLength;
    } else {
        entry.nameOffset = std::uint32_t(m_arena.size());
        entry.nameLength = std::uint16_t(std::min<std::size_t>(name.size(), 0xFFFF));
        m_arena.append(name.substr(0, entry.nameLength));
    }
    const auto id = EntryId(m_entries.size());
    m_entries.push_back(entry);
    m_entries[parent].firstChild = id;
    ++m_alive;
    ++m_generation;
    return id;
}

FileNameTable::EntryId FileNameTable::child(EntryId parent, std::string_view name) const
{
    if (parent >= m_entries.size())
        return none;
    for (EntryId id = m_entries[parent].firstChild; id != none; id = m_entries[id].nextSibling) {
        if (this->name(id) == name)
            return id;
    }
    return none;
}

void FileNameTable::remove(EntryId entry, const std::function<void(EntryId)>& removed)
{
    if (entry == root || entry >= m_entries.size() || !(m_entries[entry].flags & alive))
        return;
    // Unlink from the parent's children.
    Entry& parentEntry = m_entries[m_entries[entry].parent];
    if (parentEntry.firstChild == entry) {
        parentEntry.firstChild = m_entries[entry].nextSibling;
    } else {
        for (EntryId id = parentEntry.firstChild; id != none; id = m_entries[id].nextSibling) {
            if (m_entries[id].nextSibling == entry) {
                m_entries[id].nextSibling = m_entries[entry].nextSibling;
                break;
            }
        }
    }
    ++m_generation;
    // Mark the subtree dead, without recursion (trees can be deep).
    std::vector<EntryId> pending{entry};
    while (!pending.empty()) {
        const EntryId id = pending.back();
        pending.pop_back();
        Entry& current = m_entries[id];
        if (!(current.flags & alive))
            continue;
        current.flags = std::uint8_t(current.flags & ~alive);
        --m_alive;
        if (current.flags & folder) {
            if (removed)
                removed(id);
            for (EntryId c = current.firstChild; c != none; c = m_entries[c].nextSibling)
                pending.push_back(c);
        }
    }
}

bool FileNameTable::isAlive(EntryId entry) const
{
    return entry < m_entries.size() && (m_entries[entry].flags & alive);
}

bool FileNameTable::isFolder(EntryId entry) const
{
    return entry < m_entries.size() && (m_entries[entry].flags & folder);
}

FileNameTable::EntryId FileNameTable::parent(EntryId entry) const
{
    return entry < m_entries.size() ? m_entries[entry].parent : none;
}

std::string_view FileNameTable::name(EntryId entry) const
{
    const Entry& e = m_entries[entry];
    const std::string& text = (e.flags & nameIsFolded) ? m_folded : m_arena;
    return std::string_view(text.data() + e.nameOffset, e.nameLength);
}

std::string_view FileNameTable::folded(const Entry& entry) const
{
    return std::string_view(m_folded.data() + entry.foldedOffset, entry.foldedLength);
}

QString FileNameTable::path(EntryId entry) const
{
    std::vector<EntryId> chain;
    for (EntryId id = entry; id != root && id != none; id = m_entries[id].parent)
        chain.push_back(id);
    QByteArray bytes;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const std::string_view part = name(*it);
        bytes.append('/');
        bytes.append(part.data(), qsizetype(part.size()));
    }
    return m_rootPath + QString::fromUtf8(bytes);
}

std::size_t FileNameTable::memoryUsage() const
{
    return sizeof(*this) + m_entries.capacity() * sizeof(Entry) + m_arena.capacity() + m_folded.capacity()
           + m_lastSearch.matches.capacity() * sizeof(EntryId);
}

FileNameTable::EntryId FileNameTable::entryAt(std::size_t offset, EntryId from) const
{
    // Entries lie in the folded text in id order, so the entry holding an offset is found by
    // galloping forward from the last one found: a few steps over neighbouring entries, where a
    // search over the whole table would miss the cache at every step.
    const std::size_t count = m_entries.size();
    std::size_t low = from;
    std::size_t step = 1;
    while (low + step < count && m_entries[low + step].foldedOffset <= offset) {
        low += step;
        step *= 2;
    }
    std::size_t high = std::min(count, low + step);
    // The answer lies in [low, high): the last entry starting at or before the offset.
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        if (m_entries[middle].foldedOffset <= offset)
            low = middle;
        else
            high = middle;
    }
    return EntryId(low);
}

std::vector<FileSearchResult> FileNameTable::search(const QString& text, std::size_t limit,
                                                    const std::function<bool()>& shouldStop) const
{
    const std::string needle = foldedKey(text);
    if (needle.empty() || limit == 0)
        return {};
    const auto less = [this](EntryId a, EntryId b) {
        const std::string_view foldedA = folded(m_entries[a]);
        const std::string_view foldedB = folded(m_entries[b]);
        if (foldedA != foldedB)
            return foldedA < foldedB;
        if (name(a) != name(b))
            return name(a) < name(b);
        return path(a) < path(b);
    };
    // The best `limit` so far, the worst of them on top: a hit that does not beat it costs one
    // comparison, and nothing is sorted but what is answered.
    std::vector<EntryId> best;
    best.reserve(limit + 1);
    std::vector<EntryId> matches;
    const auto take = [&](EntryId id) {
        matches.push_back(id);
        if (best.size() < limit) {
            best.push_back(id);
            std::push_heap(best.begin(), best.end(), less);
        } else if (less(id, best.front())) {
            std::pop_heap(best.begin(), best.end(), less);
            best.back() = id;
            std::push_heap(best.begin(), best.end(), less);
        }
    };

    std::size_t steps = 0;
    if (m_lastSearch.generation == m_generation && !m_lastSearch.needle.empty()
        && needle.find(m_lastSearch.needle) != std::string::npos) {
        // The text extends the last one (typing on): only what matched then can match now.
        const std::vector<EntryId> earlier = std::move(m_lastSearch.matches);
        for (const EntryId id : earlier) {
            const Entry& entry = m_entries[id];
            if ((entry.flags & alive) && folded(entry).find(needle) != std::string_view::npos)
                take(id);
            if ((++steps & 0xFFF) == 0 && shouldStop && shouldStop()) {
                m_lastSearch = {};
                return {};
            }
        }
    } else {
        // One scan over all folded names; a hit is mapped back to its entry by offset, and the scan
        // goes on after that entry's name.
        const char* const base = m_folded.data();
        const std::size_t size = m_folded.size();
        std::size_t position = 0;
        EntryId cursor = 1;
        while (position < size) {
            const void* hit = memmem(base + position, size - position, needle.data(), needle.size());
            if (!hit)
                break;
            const auto offset = std::size_t(static_cast<const char*>(hit) - base);
            cursor = entryAt(offset, cursor);
            const Entry& entry = m_entries[cursor];
            if (entry.flags & alive)
                take(cursor);
            position = std::size_t(entry.foldedOffset) + entry.foldedLength + 1;
            if ((++steps & 0xFFF) == 0 && shouldStop && shouldStop()) {
                m_lastSearch = {};
                return {};
            }
        }
    }
    if (shouldStop && shouldStop()) {
        m_lastSearch = {};
        return {};
    }
    m_lastSearch = LastSearch{needle, std::move(matches), m_generation};
    std::sort_heap(best.begin(), best.end(), less);
    std::vector<FileSearchResult> results;
    results.reserve(best.size());
    for (const EntryId id : best)
        results.push_back(FileSearchResult{path(id), isFolder(id)});
    return results;
}

} // namespace vl::platform
