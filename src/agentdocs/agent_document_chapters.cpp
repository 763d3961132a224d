#include "agentdocs/agent_document_chapters.h"

#include "foundation/clamped_milliseconds.h"

#include <algorithm>
#include <vector>

namespace vl::agentdocs {

namespace {

constexpr qint64 pauseWithChange = 4000;
constexpr qint64 pauseWithoutChange = 10000;
constexpr qsizetype shortGroup = 2;
constexpr qint64 longestGroup = 600000;
constexpr qint64 silentPause = 10000;
constexpr qint64 extraDistance = 30000;

// Screen changes strictly between two times, ascending.
QList<int> changesInside(const QList<int>& changes, qint64 from, qint64 to)
{
    QList<int> inside;
    for (const int change : changes) {
        if (change > from && change < to)
            inside.append(change);
    }
    return inside;
}

// The first longest pause of any range of a group's pauses, in constant time: a group of evenly
// spaced lines is cut one line at a time, which a scan per cut would make quadratic.
class LongestPause {
public:
    explicit LongestPause(const AgentDocumentChapters::Group& group)
    {
        // pause[i]: between stretch i - 1 and stretch i (pause[0] unused).
        const qsizetype n = group.size();
        m_pauses.resize(n, 0);
        for (qsizetype i = 1; i < n; ++i)
            m_pauses[i] = qint64(group[i].from) - group[i - 1].to;
        m_table.push_back({});
        for (qsizetype i = 0; i < n; ++i)
            m_table[0].push_back(i);
        for (qsizetype width = 1; 2 * width <= n; width *= 2) {
            const std::vector<qsizetype>& previous = m_table.back();
            std::vector<qsizetype> level;
            for (qsizetype i = 0; i + 2 * width <= n; ++i)
                level.push_back(better(previous[i], previous[i + width]));
            m_table.push_back(std::move(level));
        }
    }
    // The index of the first greatest pause among first ... last (inclusive).
    qsizetype in(qsizetype first, qsizetype last) const
    {
        const qsizetype length = last - first + 1;
        std::size_t level = 0;
        while ((qsizetype(2) << level) <= length)
            ++level;
        const qsizetype width = qsizetype(1) << level;
        return better(m_table[level][first], m_table[level][last - width + 1]);
    }

private:
    qsizetype better(qsizetype a, qsizetype b) const
    {
        if (m_pauses[b] > m_pauses[a] || (m_pauses[b] == m_pauses[a] && b < a))
            return b;
        return a;
    }
    std::vector<qint64> m_pauses;
    std::vector<std::vector<qsizetype>> m_table;
};

void splitInto(const AgentDocumentChapters::Group& group, QList<AgentDocumentChapters::Group>& out)
{
    if (group.size() < 2) {
        out.append(group);
        return;
    }
    const LongestPause longest(group);
    // Ranges [first, end) still to look at, the earlier on top.
    std::vector<std::pair<qsizetype, qsizetype>> ranges{{0, group.size()}};
    while (!ranges.empty()) {
        const auto [first, end] = ranges.back();
        ranges.pop_back();
        if (end - first < 2 || qint64(group[end - 1].to) - group[first].from <= longestGroup) {
            out.append(group.mid(first, end - first));
            continue;
        }
        const qsizetype cut = longest.in(first + 1, end - 1);
        ranges.push_back({cut, end});
        ranges.push_back({first, cut});
    }
}

} // namespace

QList<AgentDocumentChapters::Group> AgentDocumentChapters::group(const QList<Spoken>& stretches, const QList<int>& changes)
{
    // Sorted once, so that each pause looks for a change by bisection: two hours of speech and
    // hundreds of changes would otherwise be millions of comparisons.
    QList<int> sorted = changes;
    std::sort(sorted.begin(), sorted.end());
    QList<Group> groups;
    for (qsizetype i = 0; i < stretches.size(); ++i) {
        if (i == 0) {
            groups.append({stretches[0]});
            continue;
        }
        const qint64 previousEnd = stretches[i - 1].to;
        const qint64 from = stretches[i].from;
        const qint64 pause = from - previousEnd;
        const auto firstAfterEnd = std::lower_bound(sorted.cbegin(), sorted.cend(), previousEnd,
                                                    [](int t, qint64 end) { return qint64(t) < end; });
        const bool changeWithin = firstAfterEnd != sorted.cend() && qint64(*firstAfterEnd) <= from;
        if (pause >= (changeWithin ? pauseWithChange : pauseWithoutChange))
            groups.append({stretches[i]});
        else
            groups.back().append(stretches[i]);
    }
    return groups;
}

QList<AgentDocumentChapters::Group> AgentDocumentChapters::absorbShort(const QList<Group>& groups)
{
    QList<Group> result;
    for (const Group& g : groups) {
        if (!result.isEmpty() && g.size() <= shortGroup)
            result.back().append(g);
        else
            result.append(g);
    }
    return result;
}

QList<AgentDocumentChapters::Group> AgentDocumentChapters::split(const QList<Group>& groups)
{
    QList<Group> result;
    for (const Group& g : groups)
        splitInto(g, result);
    return result;
}

QList<int> AgentDocumentChapters::picks(std::optional<int> previousStart, const QList<int>& candidates, int spanEnd)
{
    QList<int> taken;
    for (const int c : candidates) {
        if ((!previousStart || qint64(c) - *previousStart >= extraDistance) && qint64(spanEnd) - c >= extraDistance) {
            taken.append(c);
            previousStart = c;
        }
    }
    return taken;
}

QList<int> AgentDocumentChapters::starts(const QList<RecordingTranscriptLine>& lines, int lengthMilliseconds,
                                         int readableDisplays, const QList<QList<int>>& screenChanges)
{
    QList<Spoken> stretches;
    for (const RecordingTranscriptLine& line : lines) {
        if (!line.isSpeech())
            continue;
        const int from = foundation::clampedMilliseconds(line.start);
        stretches.append({from, std::max(foundation::clampedMilliseconds(line.end), from)});
    }
    std::stable_sort(stretches.begin(), stretches.end(), [](const Spoken& a, const Spoken& b) { return a.from < b.from; });

    QList<int> changes;
    for (qsizetype i = 0; i < std::max(readableDisplays, 1) && i < screenChanges.size(); ++i)
        changes.append(screenChanges[i]);
    std::sort(changes.begin(), changes.end());
    changes.erase(std::unique(changes.begin(), changes.end()), changes.end());

    const int length = std::max(lengthMilliseconds, 0);
    if (stretches.isEmpty())
        return QList<int>{0} + picks(0, changesInside(changes, 0, length), length);

    QList<int> result;
    for (const Group& g : split(absorbShort(group(stretches, changes))))
        result.append(g.front().from);

    struct Silence {
        int from;
        int to;
        bool first;
    };
    QList<Silence> silences = {{0, stretches.front().from, true}};
    for (qsizetype i = 1; i < stretches.size(); ++i) {
        if (qint64(stretches[i].from) - stretches[i - 1].to >= silentPause)
            silences.append({stretches[i - 1].to, stretches[i].from, false});
    }
    silences.append({stretches.back().to, std::max(length, stretches.back().to), false});

    for (const Silence& silence : silences) {
        std::optional<int> previous;
        for (const int start : result) {
            if (start <= silence.from && (!previous || start > *previous))
                previous = start;
        }
        QList<int> candidates;
        if (silence.first)
            candidates.append(silence.from);
        candidates.append(changesInside(changes, silence.from, silence.to));
        result.append(picks(previous, candidates, silence.to));
    }
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

} // namespace vl::agentdocs
