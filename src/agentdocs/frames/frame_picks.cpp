#include "agentdocs/frames/frame_picks.h"

#include "foundation/clamped_milliseconds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace vl::agentdocs {

namespace {

constexpr qint64 timerStep = 15000;

// Whether one of the line's words (maximal runs of letters, lower-cased) points at the screen.
bool pointsAtScreen(const QString& text)
{
    // ASCII lines (most of a transcript) are looked at in place: their letters and lower case are
    // ASCII's, and no word needs copying.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
        const auto isLetter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
        static const QStringList words = pointingWords().values();
        const auto pointing = [&text](qsizetype start, qsizetype end) {
            for (const QString& word : words) {
                if (word.size() != end - start)
                    continue;
                bool same = true;
                for (qsizetype i = 0; i < word.size() && same; ++i) {
                    const char16_t c = text[start + i].unicode();
                    same = (c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c) == word[i].unicode();
                }
                if (same)
                    return true;
            }
            return false;
        };
        qsizetype start = -1;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && isLetter(text[i].unicode())) {
                if (start < 0)
                    start = i;
                continue;
            }
            if (start >= 0 && pointing(start, i))
                return true;
            start = -1;
        }
        return false;
    }
    const QString lower = text.toLower();
    QString word;
    const auto finish = [&]() {
        const bool found = pointingWords().contains(word);
        word.clear();
        return found;
    };
    for (const QChar character : lower) {
        if (character.isLetter()) {
            word.append(character);
            continue;
        }
        if (finish())
            return true;
    }
    return finish();
}

qint64 lastChange(const AgentDocumentFrames::Inputs& inputs, int position, qint64 at)
{
    if (position < 1 || position > inputs.changes.size())
        return -1;
    const QList<qint64>& changes = inputs.changes.at(position - 1);
    for (auto it = changes.crbegin(); it != changes.crend(); ++it) {
        if (*it <= at)
            return *it;
    }
    return -1;
}

// Whether the screen changed between two samples, remembered per pair of samples: thinning a
// long recording's picks asks again about most of the same pairs on every round.
class FramePicksChangeMemo {
public:
    bool changedBetween(const AgentDocumentFrames::Inputs& inputs, int position, qint64 from, qint64 to)
    {
        if (position < 1 || position > inputs.samples.size())
            return true;
        const QList<recording::ScreenScan::Sample>& samples = inputs.samples.at(position - 1);
        const recording::ScreenScan::Sample* first = recording::ScreenScan::nearestSample(from, samples);
        const recording::ScreenScan::Sample* second = recording::ScreenScan::nearestSample(to, samples);
        if (!first || !second)
            return true;
        if (first->milliseconds == second->milliseconds)
            return false;
        const auto key = std::make_pair(first, second);
        const auto known = m_known.find(key);
        if (known != m_known.end())
            return known->second;
        const bool changed = first->print.changedFrom(second->print, inputs.threshold);
        m_known.emplace(key, changed);
        return changed;
    }

private:
    std::map<std::pair<const recording::ScreenScan::Sample*, const recording::ScreenScan::Sample*>, bool> m_known;
};

QList<ChosenFrame> framesOfPicksRemembering(const QList<Pick>& picks, const AgentDocumentFrames::Inputs& inputs,
                                            FramePicksChangeMemo& memo);

} // namespace

QList<Pick> spacedPicks(const QList<Pick>& picks, qint64 spacing)
{
    QList<Pick> sorted = picks;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Pick& a, const Pick& b) {
        if (a.importance != b.importance)
            return a.importance < b.importance;
        return a.milliseconds < b.milliseconds;
    });
    QList<Pick> kept;
    for (const Pick& candidate : sorted) {
        const auto at = std::lower_bound(kept.begin(), kept.end(), candidate.milliseconds,
                                         [](const Pick& pick, qint64 time) { return pick.milliseconds < time; });
        const qsizetype position = at - kept.begin();
        if (position < kept.size() && kept.at(position).milliseconds - candidate.milliseconds < spacing)
            continue;
        if (position > 0 && candidate.milliseconds - kept.at(position - 1).milliseconds < spacing)
            continue;
        kept.insert(position, candidate);
    }
    return kept;
}

QList<qsizetype> evenlySpread(const QList<qint64>& times, qsizetype n, qint64 length)
{
    QList<qsizetype> chosen;
    const qsizetype count = times.size();
    for (qsizetype i = 0; i < n; ++i) {
        const qint64 target = length * (2 * i + 1) / (2 * n);
        const qsizetype low = chosen.isEmpty() ? 0 : chosen.last() + 1;
        const qsizetype high = count - n + i;
        const qsizetype p = std::lower_bound(times.begin(), times.end(), target) - times.begin();
        const bool before = p - 1 >= low && p - 1 <= high;
        const bool after = p >= low && p <= high;
        qsizetype choice = 0;
        if (before && after)
            choice = std::abs(times.at(p) - target) < std::abs(target - times.at(p - 1)) ? p : p - 1;
        else if (before)
            choice = p - 1;
        else if (after)
            choice = p;
        else
            choice = std::min(high, std::max(p, low));
        chosen.append(choice);
    }
    return chosen;
}

void thinLeastImportant(QList<Pick>& picks, qint64 count, qint64 length)
{
    if (picks.isEmpty())
        return;
    FrameImportance least = FrameImportance::askOrChapter;
    for (const Pick& pick : picks)
        least = std::max(least, pick.importance);
    QList<qsizetype> positions;
    QList<qint64> times;
    for (qsizetype index = 0; index < picks.size(); ++index) {
        if (picks.at(index).importance == least) {
            positions.append(index);
            times.append(picks.at(index).milliseconds);
        }
    }
    const qsizetype drop = std::min<qsizetype>(count, positions.size());
    QSet<qsizetype> keep;
    for (const qsizetype chosen : evenlySpread(times, positions.size() - drop, length))
        keep.insert(positions.at(chosen));
    QList<Pick> result;
    for (qsizetype index = 0; index < picks.size(); ++index) {
        if (picks.at(index).importance != least || keep.contains(index))
            result.append(picks.at(index));
    }
    picks = result;
}

const QSet<QString>& pointingWords()
{
    static const QSet<QString> words{QStringLiteral("this"), QStringLiteral("here"), QStringLiteral("button")};
    return words;
}

qint64 AgentDocumentFrames::gap(qint64 length)
{
    if (length <= 3999)
        return 1000;
    return std::min<qint64>(length / 4, 8000);
}

int AgentDocumentFrames::budget(qint64 length)
{
    if (length < 252000)
        return 20;
    if (length < 1452000)
        return int(length / 12000);
    return 120;
}

bool AgentDocumentFrames::changedBetween(const Inputs& inputs, int position, qint64 from, qint64 to)
{
    FramePicksChangeMemo memo;
    return memo.changedBetween(inputs, position, from, to);
}

QList<Pick> AgentDocumentFrames::candidates(const Inputs& inputs, qint64 length)
{
    QList<Pick> picks;
    const auto atMoment = [length](qint64 t) { return std::min(length - 1, std::max<qint64>(t, 0)); };
    for (const qint64 ask : inputs.asks)
        picks.append({atMoment(ask), FrameImportance::askOrChapter, std::nullopt});
    for (const int chapter : inputs.chapters)
        picks.append({atMoment(chapter), FrameImportance::askOrChapter, std::nullopt});
    for (const RecordingTranscriptLine& line : inputs.lines) {
        const auto* speech = std::get_if<RecordingTranscriptLine::Speech>(&line.content);
        if (speech && pointsAtScreen(speech->text))
            picks.append({std::min<qint64>(length - 1, foundation::clampedMilliseconds(line.start)),
                          FrameImportance::pointingOrChange, std::nullopt});
    }
    const qsizetype positions = std::max<qsizetype>(inputs.ends.size(), 1);
    for (qsizetype p = 0; p < positions && p < inputs.changes.size(); ++p) {
        for (const qint64 change : inputs.changes.at(p))
            picks.append({atMoment(change), FrameImportance::pointingOrChange, std::nullopt});
    }
    for (qsizetype p = 0; p < inputs.clicks.size(); ++p) {
        if (p >= inputs.ends.size() || inputs.ends.at(p) <= 0)
            continue;
        for (const int click : inputs.clicks.at(p)) {
            if (click >= 0 && click < inputs.ends.at(p))
                picks.append({click, FrameImportance::pointingOrChange, qint64(p + 1)});
        }
    }
    return picks;
}

QList<Pick> AgentDocumentFrames::addTimerPicks(const QList<Pick>& picks, const Inputs& inputs, qint64 length)
{
    QList<Pick> result = picks;
    const qint64 spacing = gap(length);
    for (qint64 m = 0; m < length; m += timerStep) {
        const auto next = std::lower_bound(result.begin(), result.end(), m,
                                           [](const Pick& pick, qint64 time) { return pick.milliseconds < time; });
        const qsizetype index = next - result.begin();
        if (index < result.size() && result.at(index).milliseconds - m < spacing)
            continue;
        if (index > 0 && m - result.at(index - 1).milliseconds < spacing)
            continue;
        bool insert = index == 0;
        if (!insert) {
            const qint64 previous = result.at(index - 1).milliseconds;
            for (int p = 1; p <= inputs.ends.size() && !insert; ++p) {
                if (inputs.ends.at(p - 1) > m && changedBetween(inputs, p, previous, m))
                    insert = true;
            }
        }
        if (insert)
            result.insert(index, Pick{m, FrameImportance::timer, std::nullopt});
    }
    return result;
}

QList<ChosenFrame> AgentDocumentFrames::framesOfPicks(const QList<Pick>& picks, const Inputs& inputs)
{
    FramePicksChangeMemo memo;
    return framesOfPicksRemembering(picks, inputs, memo);
}

namespace {

QList<ChosenFrame> framesOfPicksRemembering(const QList<Pick>& picks, const AgentDocumentFrames::Inputs& inputs,
                                            FramePicksChangeMemo& memo)
{
    QList<ChosenFrame> frames;
    std::map<int, qint64> lastFrame;
    const int positions = int(std::max<qsizetype>(inputs.ends.size(), 1));
    for (const Pick& pick : picks) {
        QList<int> running;
        for (int p = 1; p <= positions; ++p) {
            if (p <= inputs.ends.size() && inputs.ends.at(p - 1) > pick.milliseconds)
                running.append(p);
        }
        QList<int> chosen;
        for (const int p : running) {
            const auto last = lastFrame.find(p);
            if (last == lastFrame.end() || memo.changedBetween(inputs, p, last->second, pick.milliseconds))
                chosen.append(p);
        }
        if (pick.display && running.contains(int(*pick.display)) && !chosen.contains(int(*pick.display)))
            chosen.append(int(*pick.display));
        if (chosen.isEmpty() && !running.isEmpty()) {
            int latest = running.first();
            for (const int p : running) {
                if (lastChange(inputs, p, pick.milliseconds) > lastChange(inputs, latest, pick.milliseconds))
                    latest = p;
            }
            chosen.append(latest);
        }
        std::sort(chosen.begin(), chosen.end());
        for (const int p : chosen) {
            frames.append({pick.milliseconds, p, pick.importance});
            lastFrame[p] = pick.milliseconds;
        }
    }
    return frames;
}

} // namespace

AgentDocumentFrames::Choice AgentDocumentFrames::choose(const Inputs& inputs)
{
    if (inputs.ends.isEmpty())
        return {{}, 20};
    const qint64 length = *std::max_element(inputs.ends.begin(), inputs.ends.end());
    if (length < 1)
        return {{}, 20};
    Choice choice;
    choice.budget = budget(length);
    QList<Pick> picks = spacedPicks(candidates(inputs, length), gap(length));
    picks = addTimerPicks(picks, inputs, length);
    FramePicksChangeMemo memo;
    choice.frames = framesOfPicksRemembering(picks, inputs, memo);
    while (choice.frames.size() > choice.budget && !picks.isEmpty()) {
        const qint64 drop = std::max<qint64>(1, (choice.frames.size() - choice.budget) / inputs.ends.size());
        thinLeastImportant(picks, drop, length);
        choice.frames = framesOfPicksRemembering(picks, inputs, memo);
    }
    return choice;
}

QList<PickedFrame> AgentDocumentFrames::pickedFrames(const QList<ChosenFrame>& frames,
                                                     const QList<int>& readableDisplayNumbers)
{
    QList<PickedFrame> picked;
    for (const ChosenFrame& frame : frames) {
        if (frame.position >= 1 && frame.position <= readableDisplayNumbers.size())
            picked.append({int(frame.milliseconds), readableDisplayNumbers.at(frame.position - 1), frame.importance});
    }
    return picked;
}

} // namespace vl::agentdocs
