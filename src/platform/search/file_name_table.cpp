#include "platform/search/file_name_table.h"

#include "support/text_folding.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// The first occurrence of `needle` (two bytes or more) in [from, to), or null. Candidates are the
// places where the needle's first, second and last bytes all stand at the right distance, tested
// 16 or 32 places at a time; only those are compared whole. Few places of a folded name hold all
// three, so the text is read at close to memory speed.
bool sameBytes(const char* a, const char* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) const char* findWide(const char* from, const char* to, std::string_view needle)
{
    const std::size_t n = needle.size();
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i second = _mm256_set1_epi8(needle[1]);
    const __m256i last = _mm256_set1_epi8(needle[n - 1]);
    const char* p = from;
    for (; p + n - 1 + 32 <= to; p += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + n - 1));
        const __m256i both = _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(c, last));
        auto mask = std::uint32_t(_mm256_movemask_epi8(_mm256_and_si256(both, _mm256_cmpeq_epi8(b, second))));
        while (mask != 0) {
            const int bit = __builtin_ctz(mask);
            if (sameBytes(p + bit + 2, needle.data() + 2, n - 2))
                return p + bit;
            mask &= mask - 1;
        }
    }
    return static_cast<const char*>(memmem(p, std::size_t(to - p), needle.data(), n));
}

const char* findNarrow(const char* from, const char* to, std::string_view needle)
{
    const std::size_t n = needle.size();
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i second = _mm_set1_epi8(needle[1]);
    const __m128i last = _mm_set1_epi8(needle[n - 1]);
    const char* p = from;
    for (; p + n - 1 + 16 <= to; p += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 1));
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(c, last));
        auto mask = std::uint32_t(_mm_movemask_epi8(_mm_and_si128(both, _mm_cmpeq_epi8(b, second))));
        while (mask != 0) {
            const int bit = __builtin_ctz(mask);
            if (sameBytes(p + bit + 2, needle.data() + 2, n - 2))
                return p + bit;
            mask &= mask - 1;
        }
    }
    return static_cast<const char*>(memmem(p, std::size_t(to - p), needle.data(), n));
}
#endif

const char* findNeedle(const char* from, const char* to, std::string_view needle)
{
    if (from >= to || std::size_t(to - from) < needle.size())
        return nullptr;
    if (needle.size() == 1)
        return static_cast<const char*>(std::memchr(from, needle.front(), std::size_t(to - from)));
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide ? findWide(from, to, needle) : findNarrow(from, to, needle);
#else
    return static_cast<const char*>(memmem(from, std::size_t(to - from), needle.data(), needle.size()));
#endif
}

} // namespace

FileNameTable::FileNameTable(QString rootPath)
    : m_rootPath(std::move(rootPath))
{
    clear();
}

void FileNameTable::clear()
{
    // Fresh containers, so that a table read again does not keep the old one's capacity.
    std::vector<Entry>{Entry{kIdMask | kAlive | kFolder | kNameIsFolded, none, none, 0}}.swap(m_entries);
    std::string(1, '\0').swap(m_folded);
    std::vector<std::uint32_t>{0}.swap(m_marks);
    std::vector<std::uint64_t>{0}.swap(m_blockKinds);
    std::string().swap(m_names);
    m_sealed = 1;
    m_sealedText = 1;
    m_alive = 0;
    m_lastSearch = {};
    ++m_generation;
}

std::uint64_t FileNameTable::byteKinds(std::string_view text)
{
    std::uint64_t kinds = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        unsigned kind;
        if (byte >= 'a' && byte <= 'z')
            kind = unsigned(byte - 'a');
        else if (byte >= '0' && byte <= '9')
            kind = 26u + unsigned(byte - '0');
        else
            kind = 36u + byte % 28u;
        kinds |= std::uint64_t(1) << kind;
    }
    return kinds;
}

std::string FileNameTable::foldedKey(const QString& text)
{
    const QByteArray bytes = support::foldCaseAndDiacritics(text).toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

FileNameTable::EntryId FileNameTable::add(EntryId parent, std::string_view name, bool isFolder)
{
    const std::string key = foldedBytes(name);
    const auto id = EntryId(m_entries.size());
    Entry entry{};
    entry.parentAndFlags = (parent & kIdMask) | kAlive | (isFolder ? kFolder : 0);
    entry.firstChild = none;
    entry.nextSibling = m_entries[parent].firstChild;
    if (id % kMarkStride == 0)
        m_marks.push_back(std::uint32_t(m_folded.size()));
    if (id % kBlock == 0)
        m_blockKinds.push_back(0);
    m_blockKinds.back() |= byteKinds(key);
    m_folded.append(key);
    m_folded.push_back('\0');
    if (key == name) {
        // Most names are folded already: the folded text is the name.
        entry.parentAndFlags |= kNameIsFolded;
    } else {
        entry.nameOffset = std::uint32_t(m_names.size());
        m_names.append(name);
        m_names.push_back('\0');
    }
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
    if (entry == root || entry >= m_entries.size() || !alive(entry))
        return;
    // Unlink from the parent's children.
    Entry& parentEntry = m_entries[m_entries[entry].parentAndFlags & kIdMask];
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
        if (!(current.parentAndFlags & kAlive))
            continue;
        current.parentAndFlags &= ~kAlive;
        --m_alive;
        if (current.parentAndFlags & kFolder) {
            if (removed)
                removed(id);
            for (EntryId c = current.firstChild; c != none; c = m_entries[c].nextSibling)
                pending.push_back(c);
        }
    }
}

bool FileNameTable::isAlive(EntryId entry) const
{
    return entry < m_entries.size() && alive(entry);
}

bool FileNameTable::isFolder(EntryId entry) const
{
    return entry < m_entries.size() && (m_entries[entry].parentAndFlags & kFolder);
}

FileNameTable::EntryId FileNameTable::parent(EntryId entry) const
{
    if (entry >= m_entries.size())
        return none;
    const EntryId id = m_entries[entry].parentAndFlags & kIdMask;
    return id == kIdMask ? none : id;
}

std::size_t FileNameTable::foldedOffset(EntryId entry) const
{
    std::size_t offset = m_marks[entry / kMarkStride];
    const char* const text = m_folded.data();
    for (EntryId id = entry - entry % kMarkStride; id < entry; ++id)
        offset += std::strlen(text + offset) + 1;
    return offset;
}

std::string_view FileNameTable::folded(EntryId entry) const
{
    return std::string_view(m_folded.data() + foldedOffset(entry));
}

std::string_view FileNameTable::name(EntryId entry) const
{
    const Entry& e = m_entries[entry];
    if (e.parentAndFlags & kNameIsFolded)
        return folded(entry);
    return std::string_view(m_names.data() + e.nameOffset);
}

QString FileNameTable::path(EntryId entry) const
{
    std::vector<EntryId> chain;
    for (EntryId id = entry; id != root && id != none; id = parent(id))
        chain.push_back(id);
    QByteArray bytes;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const std::string_view part = name(*it);
        bytes.append('/');
        bytes.append(part.data(), qsizetype(part.size()));
    }
    return m_rootPath + QString::fromUtf8(bytes);
}

bool FileNameTable::ranksBefore(EntryId a, EntryId b) const
{
    const std::string_view foldedA = folded(a);
    const std::string_view foldedB = folded(b);
    if (foldedA != foldedB)
        return foldedA < foldedB;
    const std::string_view nameA = name(a);
    const std::string_view nameB = name(b);
    if (nameA != nameB)
        return nameA < nameB;
    return path(a) < path(b);
}

std::vector<FileNameTable::EntryId> FileNameTable::seal()
{
    const std::size_t count = m_entries.size();
    // Every entry's folded name, found in one pass over the text.
    std::vector<std::uint32_t> offsets(count + 1);
    {
        std::size_t offset = 0;
        for (std::size_t id = 0; id < count; ++id) {
            offsets[id] = std::uint32_t(offset);
            offset += std::strlen(m_folded.data() + offset) + 1;
        }
        offsets[count] = std::uint32_t(offset);
    }
    const auto foldedOf = [&](EntryId id) {
        return std::string_view(m_folded.data() + offsets[id], offsets[id + 1] - offsets[id] - 1);
    };
    const auto nameOf = [&](EntryId id) {
        return (m_entries[id].parentAndFlags & kNameIsFolded) ? foldedOf(id)
                                                              : std::string_view(m_names.data() + m_entries[id].nameOffset);
    };
    // Sorted on the first eight bytes of the folded name first (big-endian, so in byte order),
    // which settles most comparisons without reading the names.
    struct Keyed {
        std::uint64_t prefix;
        EntryId id;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(m_alive);
    for (EntryId id = 1; id < count; ++id) {
        if (!alive(id))
            continue;
        const std::string_view text = foldedOf(id);
        std::uint64_t prefix = 0;
        for (std::size_t i = 0; i < 8; ++i)
            prefix = (prefix << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
        keyed.push_back(Keyed{prefix, id});
    }
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        const std::string_view foldedA = foldedOf(a.id);
        const std::string_view foldedB = foldedOf(b.id);
        if (foldedA != foldedB)
            return foldedA < foldedB;
        return nameOf(a.id) < nameOf(b.id);
    });
    std::vector<EntryId> order;
    order.reserve(keyed.size());
    for (const Keyed& k : keyed)
        order.push_back(k.id);
    std::vector<Keyed>().swap(keyed);
    // Equal names (the same folder name in many places) go by path.
    for (auto run = order.begin(); run != order.end();) {
        auto runEnd = run + 1;
        while (runEnd != order.end() && foldedOf(*runEnd) == foldedOf(*run) && nameOf(*runEnd) == nameOf(*run))
            ++runEnd;
        if (runEnd - run > 1) {
            std::vector<std::pair<QString, EntryId>> byPath;
            byPath.reserve(std::size_t(runEnd - run));
            for (auto it = run; it != runEnd; ++it)
                byPath.emplace_back(path(*it), *it);
            std::sort(byPath.begin(), byPath.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (std::size_t i = 0; i < byPath.size(); ++i)
                run[std::ptrdiff_t(i)] = byPath[i].second;
        }
        run = runEnd;
    }

    std::vector<EntryId> renumbered(count, none);
    renumbered[root] = root;
    for (std::size_t i = 0; i < order.size(); ++i)
        renumbered[order[i]] = EntryId(i + 1);
    const auto map = [&](EntryId id) { return id == none ? none : renumbered[id]; };

    std::size_t foldedSize = 1;
    std::size_t namesSize = 0;
    for (const EntryId id : order) {
        foldedSize += offsets[id + 1] - offsets[id];
        if (!(m_entries[id].parentAndFlags & kNameIsFolded))
            namesSize += nameOf(id).size() + 1;
    }
    std::vector<Entry> entries;
    entries.reserve(order.size() + 1);
    std::string folded;
    folded.reserve(foldedSize);
    std::string names;
    names.reserve(namesSize);
    std::vector<std::uint32_t> marks;
    marks.reserve(order.size() / kMarkStride + 1);
    std::vector<std::uint64_t> blockKinds;
    blockKinds.reserve(order.size() / kBlock + 1);

    const Entry& oldRoot = m_entries[root];
    entries.push_back(Entry{oldRoot.parentAndFlags, map(oldRoot.firstChild), none, 0});
    folded.push_back('\0');
    marks.push_back(0);
    blockKinds.push_back(0);
    for (const EntryId id : order) {
        const Entry& old = m_entries[id];
        if (entries.size() % kMarkStride == 0)
            marks.push_back(std::uint32_t(folded.size()));
        if (entries.size() % kBlock == 0)
            blockKinds.push_back(0);
        blockKinds.back() |= byteKinds(foldedOf(id));
        Entry entry{};
        entry.parentAndFlags = (old.parentAndFlags & ~kIdMask) | (map(old.parentAndFlags & kIdMask) & kIdMask);
        entry.firstChild = map(old.firstChild);
        entry.nextSibling = map(old.nextSibling);
        folded.append(foldedOf(id));
        folded.push_back('\0');
        if (!(old.parentAndFlags & kNameIsFolded)) {
            entry.nameOffset = std::uint32_t(names.size());
            names.append(nameOf(id));
            names.push_back('\0');
        }
        entries.push_back(entry);
    }
    m_entries.swap(entries);
    m_folded.swap(folded);
    m_names.swap(names);
    m_marks.swap(marks);
    m_blockKinds.swap(blockKinds);
    m_sealed = EntryId(m_entries.size());
    m_sealedText = m_folded.size();
    m_lastSearch = {};
    ++m_generation;
    return renumbered;
}

bool FileNameTable::sealIsDue() const
{
    const std::size_t tail = m_entries.size() - m_sealed;
    const std::size_t removed = m_entries.size() - 1 - m_alive;
    return tail > std::max<std::size_t>(4096, m_sealed / 32) || removed > std::max<std::size_t>(4096, m_entries.size() / 4);
}

std::size_t FileNameTable::advanceTo(Position& cursor, std::size_t offset) const
{
    // Jump over whole strides by the marks when the offset lies past the next one, galloping so
    // that near hits cost a step or two; then step over the names in between.
    std::size_t mark = cursor.id / kMarkStride;
    if (mark + 1 < m_marks.size() && m_marks[mark + 1] <= offset) {
        std::size_t low = mark + 1;
        std::size_t step = 1;
        while (low + step < m_marks.size() && m_marks[low + step] <= offset) {
            low += step;
            step *= 2;
        }
        std::size_t high = std::min(m_marks.size(), low + step);
        while (high - low > 1) {
            const std::size_t middle = low + (high - low) / 2;
            if (m_marks[middle] <= offset)
                low = middle;
            else
                high = middle;
        }
        cursor = Position{m_marks[low], EntryId(low * kMarkStride)};
    }
    const char* const text = m_folded.data();
    for (;;) {
        const std::size_t end = cursor.offset + std::strlen(text + cursor.offset);
        if (offset < end)
            return end;
        cursor = Position{end + 1, cursor.id + 1};
    }
}

template <typename Take>
std::optional<FileNameTable::Position> FileNameTable::scan(Position from, Position to, std::string_view needle,
                                                           Take&& take, const std::function<bool()>& shouldStop) const
{
    // `shouldStop` is asked after each stretch read or skipped, so that a stopped search ends soon.
    constexpr std::size_t kStretch = 1 << 20;
    const std::uint64_t needs = byteKinds(needle);
    const char* const text = m_folded.data();
    const auto startOf = [&](EntryId id) { return id >= to.id ? to : Position{m_marks[id / kMarkStride], id}; };
    // At the top of the loop the cursor is the next entry to read and where its name begins.
    Position cursor = from;
    std::size_t checked = from.offset;
    while (cursor.id < to.id) {
        const std::size_t block = cursor.id / kBlock;
        if ((m_blockKinds[block] & needs) != needs) {
            // No name of this run holds every byte of the needle.
            cursor = startOf(EntryId((block + 1) * kBlock));
        } else {
            // Read on over the runs that may hold it, a stretch at most.
            auto runEnd = EntryId((block + 1) * kBlock);
            while (runEnd < to.id && (m_blockKinds[runEnd / kBlock] & needs) == needs
                   && m_marks[runEnd / kMarkStride] - cursor.offset < kStretch)
                runEnd += kBlock;
            const Position end = startOf(runEnd);
            std::size_t position = cursor.offset;
            while (position < end.offset) {
                const char* hit = findNeedle(text + position, text + end.offset, needle);
                if (!hit)
                    break;
                const std::size_t nameEnd = advanceTo(cursor, std::size_t(hit - text));
                const Position at = cursor;
                cursor = Position{nameEnd + 1, cursor.id + 1};
                position = nameEnd + 1;
                if (alive(at.id) && !take(at.id))
                    return cursor;
            }
            cursor = end;
        }
        if (cursor.offset - checked >= kStretch) {
            checked = cursor.offset;
            if (shouldStop && shouldStop())
                return std::nullopt;
        }
    }
    return to;
}

std::vector<FileSearchResult> FileNameTable::search(const QString& text, std::size_t limit,
                                                    const std::function<bool()>& shouldStop) const
{
    const std::string needle = foldedKey(text);
    if (needle.empty() || limit == 0)
        return {};
    const auto stopped = [&] {
        m_lastSearch = {};
        return std::vector<FileSearchResult>{};
    };
    const auto contains = [&](EntryId id) { return folded(id).find(needle) != std::string_view::npos; };

    // The ordered part answers its first `limit` matches, already in answer order.
    std::vector<EntryId> ordered;
    ordered.reserve(limit);
    const Position orderedEnd{m_sealedText, m_sealed};
    Position stop = orderedEnd;
    std::vector<EntryId> tail;
    const bool narrowing = m_lastSearch.generation == m_generation && !m_lastSearch.needle.empty()
                           && needle.find(m_lastSearch.needle) != std::string::npos;
    Position orderedFrom{1, 1};
    bool orderedDone = false;
    if (narrowing) {
        // The text contains the last one (typing on): before where the last search stopped, only
        // what it matched can match now; the tail's matches were all kept.
        for (const EntryId id : m_lastSearch.ordered) {
            if (!contains(id))
                continue;
            ordered.push_back(id);
            if (ordered.size() == limit) {
                const std::size_t offset = foldedOffset(id);
                stop = Position{offset + std::strlen(m_folded.data() + offset) + 1, id + 1};
                orderedDone = true;
                break;
            }
        }
        orderedFrom = m_lastSearch.stop;
        for (const EntryId id : m_lastSearch.tail) {
            if (contains(id))
                tail.push_back(id);
        }
    }
    if (!orderedDone && orderedFrom.id < m_sealed) {
        const auto end = scan(
            orderedFrom, orderedEnd, needle,
            [&](EntryId id) {
                ordered.push_back(id);
                return ordered.size() < limit;
            },
            shouldStop);
        if (!end)
            return stopped();
        stop = *end;
    }
    if (!narrowing && m_sealedText < m_folded.size()) {
        const auto end = scan(
            orderedEnd, Position{m_folded.size(), EntryId(m_entries.size())}, needle,
            [&](EntryId id) {
                tail.push_back(id);
                return true;
            },
            shouldStop);
        if (!end)
            return stopped();
    }
    if (shouldStop && shouldStop())
        return stopped();

    // The tail is in no order: its best `limit`, then merged with the ordered part's.
    const auto less = [this](EntryId a, EntryId b) { return ranksBefore(a, b); };
    std::vector<EntryId> best = ordered;
    if (!tail.empty()) {
        std::vector<EntryId> tailBest;
        tailBest.reserve(limit + 1);
        for (const EntryId id : tail) {
            if (tailBest.size() < limit) {
                tailBest.push_back(id);
                std::push_heap(tailBest.begin(), tailBest.end(), less);
            } else if (less(id, tailBest.front())) {
                std::pop_heap(tailBest.begin(), tailBest.end(), less);
                tailBest.back() = id;
                std::push_heap(tailBest.begin(), tailBest.end(), less);
            }
        }
        best.insert(best.end(), tailBest.begin(), tailBest.end());
        std::sort(best.begin(), best.end(), less);
        if (best.size() > limit)
            best.resize(limit);
    }
    m_lastSearch = LastSearch{needle, std::move(ordered), stop, std::move(tail), m_generation};

    std::vector<FileSearchResult> results;
    results.reserve(best.size());
    for (const EntryId id : best)
        results.push_back(FileSearchResult{path(id), isFolder(id)});
    return results;
}

} // namespace vl::platform
