#include "agentdocs/agent_document_chapters.h"

#include "foundation/clamped_milliseconds.h"

#include <algorithm>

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

void splitInto(const AgentDocumentChapters::Group& group, QList<AgentDocumentChapters::Group>& out)
{
    if (group.size() < 2 || qint64(group.back().to) - group.front().from <= longestGroup) {
        out.append(group);
        return;
    }
    qsizetype cut = 1;
    qint64 longest = qint64(group[1].from) - group[0].to;
    for (qsizetype i = 2; i < group.size(); ++i) {
        const qint64 pause = qint64(group[i].from) - group[i - 1].to;
        if (pause > longest) {
            longest = pause;
            cut = i;
        }
    }
    splitInto(group.mid(0, cut), out);
    splitInto(group.mid(cut), out);
}

} // namespace

QList<AgentDocumentChapters::Group> AgentDocumentChapters::group(const QList<Spoken>& stretches, const QList<int>& changes)
{
    QList<Group> groups;
    for (qsizetype i = 0; i < stretches.size(); ++i) {
        if (i == 0) {
            groups.append({stretches[0]});
            continue;
        }
        const qint64 previousEnd = stretches[i - 1].to;
        const qint64 from = stretches[i].from;
        const qint64 pause = from - previousEnd;
        const bool changeWithin = std::any_of(changes.begin(), changes.end(),
                                              [&](int t) { return previousEnd <= t && t <= from; });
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
