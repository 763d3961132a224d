#include "recording/engine/transcript/recording_transcript.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vl::recording {

namespace {

using Range = RecordingLineTiming::Range;

bool holdsLetterOrNumber(const QString& text)
{
    for (const char32_t scalar : text.toUcs4()) {
        if (QChar::isLetterOrNumber(scalar))
            return true;
    }
    return false;
}

} // namespace

QString toString(RecordingTranscriptGap gap)
{
    switch (gap) {
    case RecordingTranscriptGap::repeatedLine:
        return QStringLiteral("repeatedLine");
    case RecordingTranscriptGap::trackLabelsDisagree:
        return QStringLiteral("trackLabelsDisagree");
    case RecordingTranscriptGap::noAudio:
        return QStringLiteral("noAudio");
    case RecordingTranscriptGap::noSpeech:
        return QStringLiteral("noSpeech");
    }
    return {};
}

std::optional<RecordingTranscriptGap> transcriptGapFromString(QStringView text)
{
    for (auto gap : {RecordingTranscriptGap::repeatedLine, RecordingTranscriptGap::trackLabelsDisagree,
                     RecordingTranscriptGap::noAudio, RecordingTranscriptGap::noSpeech}) {
        if (text == toString(gap))
            return gap;
    }
    return std::nullopt;
}

bool RecordingLineTiming::isSpeech(const RecordingSpeechSegment& segment)
{
    if (segment.text.trimmed().isEmpty())
        return false;
    if (segment.noSpeechProbability <= noSpeechLimit)
        return true;
    if (segment.tokens.isEmpty())
        return false;
    float sum = 0;
    for (const RecordingSpeechToken& token : segment.tokens)
        sum += token.logProbability;
    return sum / float(segment.tokens.size()) >= confidenceLimit;
}

QList<Range> RecordingLineTiming::voicedRuns(const std::vector<float>& samples, double mergeGap)
{
    RecordingVoicedRunsBuilder builder(mergeGap);
    builder.add(samples.data(), samples.size());
    return builder.finish();
}

void RecordingVoicedRunsBuilder::add(const float* samples, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k) {
        m_sum += samples[k] * samples[k];
        if (++m_inFrame == std::size_t(RecordingLineTiming::frameLength))
            closeFrame();
    }
}

QList<Range> RecordingVoicedRunsBuilder::finish()
{
    if (m_inFrame > 0)
        closeFrame();
    return m_runs;
}

// A frame is loud when its mean square reaches the floor's; loud frames closer than the merge gap
// join one run.
void RecordingVoicedRunsBuilder::closeFrame()
{
    const float floorSquared = RecordingLineTiming::voiceFloor * RecordingLineTiming::voiceFloor;
    const qint64 start = m_frameStart;
    const qint64 end = m_frameStart + qint64(m_inFrame);
    const bool loud = !(m_sum < floorSquared * float(m_inFrame));
    m_frameStart = end;
    m_inFrame = 0;
    m_sum = 0;
    if (!loud)
        return;
    const double from = double(start) / RecordingLineTiming::sampleRate;
    const double to = double(end) / RecordingLineTiming::sampleRate;
    if (!m_runs.isEmpty() && from - m_runs.last().second < m_mergeGap)
        m_runs.last().second = to;
    else
        m_runs.append({from, to});
}

RecordingLineTiming::RecordingLineTiming(const QList<RecordingSpeechToken>& tokens, double a, double b,
                                         const QList<Range>& voicedRuns)
{
    double windowStart = a;
    if (!tokens.isEmpty() && tokens.first().end - tokens.first().start > overlongToken) {
        for (const RecordingSpeechToken& token : tokens) {
            if (!(token.end - token.start > overlongToken))
                break;
            windowStart = token.end;
        }
    }
    window = {std::min(windowStart, b), b};
    for (const RecordingSpeechToken& token : tokens) {
        if (holdsLetterOrNumber(token.text))
            words.append(token);
    }
    for (const Range& run : voicedRuns) {
        if (run.second > window.first && run.first < window.second)
            pieces.append({run, {std::max(run.first, window.first), std::min(run.second, window.second)}});
    }
    if (pieces.size() >= 2) {
        const Piece& last = pieces.last();
        if (last.run.second > window.second) {
            const bool wordAfter = std::any_of(words.cbegin(), words.cend(), [&](const RecordingSpeechToken& word) {
                return word.start >= last.heard.first - wordSlack;
            });
            if (!wordAfter)
                pieces.removeLast();
        }
    }
    if (pieces.size() >= 2) {
        const Piece& first = pieces.first();
        if (first.run.first < window.first) {
            const bool wordWithin = std::any_of(words.cbegin() + std::min<qsizetype>(1, words.size()), words.cend(),
                                                [&](const RecordingSpeechToken& word) {
                                                    return word.start <= first.heard.second + wordSlack;
                                                });
            if (!wordWithin)
                pieces.removeFirst();
        }
    }
    if (pieces.size() == 1) {
        const Piece piece = pieces.first();
        const bool inside = piece.run.first >= window.first && piece.run.second <= window.second;
        if (!inside) {
            const bool runsOn = piece.run.second > window.second;
            const bool found = std::any_of(words.cbegin(), words.cend(), [&](const RecordingSpeechToken& word) {
                return word.end >= piece.heard.first && (word.start + word.end) / 2 <= piece.heard.second
                       && (!runsOn || word.end < window.second - wordSlack);
            });
            if (!found)
                pieces.clear();
        }
    }
}

QList<Range> RecordingLineTiming::lineRanges(const QList<RecordingLineTiming>& timings)
{
    QList<Range> ranges;
    for (qsizetype k = 0; k < timings.size(); ++k) {
        const RecordingLineTiming& timing = timings[k];
        double nextStart = std::numeric_limits<double>::infinity();
        if (k + 1 < timings.size()) {
            const RecordingLineTiming& next = timings[k + 1];
            nextStart = next.pieces.isEmpty() ? next.window.first : next.pieces.first().heard.first;
        }
        if (timing.pieces.isEmpty()) {
            ranges.append(timing.window);
            continue;
        }
        const Piece& first = timing.pieces.first();
        double start = first.heard.first;
        if (first.run.first < timing.window.first)
            start = ranges.isEmpty() ? first.run.first : std::max(first.run.first, ranges.last().second);
        const Piece& last = timing.pieces.last();
        double end = last.heard.second;
        if (last.run.second > timing.window.second)
            end = std::min(std::max(last.heard.second, nextStart), last.run.second);
        if (start > end)
            start = end;
        ranges.append({start, end});
    }
    return ranges;
}

QList<RecordingTranscriptLine> RecordingTranscriptLine::lines(const QList<RecordingSpeechSegment>& segments,
                                                              const std::vector<float>& samples)
{
    return linesFromRuns(segments, RecordingLineTiming::voicedRuns(samples, RecordingLineTiming::runMergeGap));
}

QList<RecordingTranscriptLine> RecordingTranscriptLine::linesFromRuns(const QList<RecordingSpeechSegment>& segments,
                                                                      const QList<Range>& runs)
{
    QList<RecordingSpeechSegment> kept;
    for (const RecordingSpeechSegment& segment : segments) {
        if (RecordingLineTiming::isSpeech(segment))
            kept.append(segment);
    }
    QList<RecordingLineTiming> timings;
    for (const RecordingSpeechSegment& segment : kept)
        timings.append(RecordingLineTiming(segment.tokens, segment.start, segment.end, runs));
    const QList<Range> ranges = RecordingLineTiming::lineRanges(timings);
    QList<RecordingTranscriptLine> result;
    for (qsizetype i = 0; i < kept.size(); ++i)
        result.append(speech(ranges[i].first, ranges[i].second, kept[i].text.trimmed()));
    return collapsingRepeats(result);
}

QString RecordingTranscriptLine::repeatKey(const QString& text)
{
    QStringList pieces;
    QString current;
    for (const char32_t scalar : text.toLower().toUcs4()) {
        if (QChar::isLetterOrNumber(scalar)) {
            current.append(QString::fromUcs4(&scalar, 1));
        } else if (!current.isEmpty()) {
            pieces.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        pieces.append(current);
    return pieces.join(QLatin1Char(' '));
}

QList<RecordingTranscriptLine> RecordingTranscriptLine::collapsingRepeats(const QList<RecordingTranscriptLine>& lines)
{
    QList<RecordingTranscriptLine> result;
    qsizetype i = 0;
    while (i < lines.size()) {
        const RecordingTranscriptLine& line = lines[i];
        if (!line.isSpeech()) {
            result.append(line);
            ++i;
            continue;
        }
        const QString key = repeatKey(std::get<Speech>(line.content).text);
        qsizetype j = i + 1;
        while (j < lines.size() && lines[j].isSpeech() && repeatKey(std::get<Speech>(lines[j].content).text) == key)
            ++j;
        if (j - i >= RecordingLineTiming::repeatThreshold) {
            result.append(line);
            result.append(gap(line.end, lines[j - 1].end, RecordingTranscriptGap::repeatedLine));
        } else {
            for (qsizetype k = i; k < j; ++k)
                result.append(lines[k]);
        }
        i = j;
    }
    return result;
}

} // namespace vl::recording
