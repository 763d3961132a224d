#pragma once

// A recording's timed transcript, and the pure rules that turn recognised segments and the
// track's 16 kHz samples into its lines: which segments are speech, where each line starts and
// ends (from the segment, its words and the loud stretches of the audio), and how runs of
// repeated lines collapse into a gap. Times are seconds from the start of the movie.
#include "platform/capture/recording_audio.h"
#include "speech/recording_speech.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace vl::recording {

using speech::RecordingSpeechSegment;
using speech::RecordingSpeechToken;

enum class RecordingTranscriptGap { repeatedLine, trackLabelsDisagree, noAudio, noSpeech };

QString toString(RecordingTranscriptGap gap);
std::optional<RecordingTranscriptGap> transcriptGapFromString(QStringView text);

struct RecordingTranscriptLine {
    struct Speech {
        QString text;
        friend bool operator==(const Speech&, const Speech&) = default;
    };
    using Content = std::variant<Speech, RecordingTranscriptGap>;

    double start = 0;
    double end = 0;
    Content content;

    friend bool operator==(const RecordingTranscriptLine&, const RecordingTranscriptLine&) = default;

    bool isSpeech() const { return std::holds_alternative<Speech>(content); }
    static RecordingTranscriptLine speech(double start, double end, QString text) { return {start, end, Speech{text}}; }
    static RecordingTranscriptLine gap(double start, double end, RecordingTranscriptGap reason)
    {
        return {start, end, reason};
    }

    // The lines of one transcription pass over the samples of the same track.
    static QList<RecordingTranscriptLine> lines(const QList<RecordingSpeechSegment>& segments,
                                                const std::vector<float>& samples);
    // The same from the track's voiced runs (RecordingLineTiming::voicedRuns with runMergeGap).
    static QList<RecordingTranscriptLine> linesFromRuns(const QList<RecordingSpeechSegment>& segments,
                                                        const QList<std::pair<double, double>>& voicedRuns);
    // Runs of three or more lines saying the same become the first line and a repeatedLine gap.
    static QList<RecordingTranscriptLine> collapsingRepeats(const QList<RecordingTranscriptLine>& lines);
    // Lower-cased runs of letters and digits joined with single spaces.
    static QString repeatKey(const QString& text);
};

struct RecordingTranscript {
    std::optional<QString> language;
    std::optional<platform::RecordingAudioSource> source;
    QList<RecordingTranscriptLine> lines;
    friend bool operator==(const RecordingTranscript&, const RecordingTranscript&) = default;
};

// The evidence for one line's times.
struct RecordingLineTiming {
    using Range = std::pair<double, double>;
    struct Piece {
        Range run;
        Range heard;
        friend bool operator==(const Piece&, const Piece&) = default;
    };

    static constexpr int sampleRate = 16000;
    static constexpr float voiceFloor = 0.0031622776f;
    static constexpr int frameLength = 320;
    static constexpr double runMergeGap = 1.0;
    static constexpr float noSpeechLimit = 0.6f;
    static constexpr float confidenceLimit = -1.0f;
    static constexpr double overlongToken = 1.0;
    static constexpr double wordSlack = 0.1;
    static constexpr int repeatThreshold = 3;

    Range window;
    QList<RecordingSpeechToken> words;
    QList<Piece> pieces;

    RecordingLineTiming(const QList<RecordingSpeechToken>& tokens, double start, double end,
                        const QList<Range>& voicedRuns);

    // Loud stretches: 20 ms frames whose RMS reaches voiceFloor, joined while closer than `mergeGap`.
    static QList<Range> voicedRuns(const std::vector<float>& samples, double mergeGap);
    static QList<Range> lineRanges(const QList<RecordingLineTiming>& timings);
    // Whether a segment counts as speech (its trimmed text is not empty, and it is likely speech
    // or its tokens are confident enough).
    static bool isSpeech(const RecordingSpeechSegment& segment);
};

// The voiced runs of a track handed over in blocks of any length: the runs
// RecordingLineTiming::voicedRuns finds over the whole track, holding no more than one frame.
class RecordingVoicedRunsBuilder {
public:
    explicit RecordingVoicedRunsBuilder(double mergeGap = RecordingLineTiming::runMergeGap) : m_mergeGap(mergeGap) {}
    void add(const float* samples, std::size_t count);
    // Takes in the last, shorter frame; the builder is done afterwards.
    QList<RecordingLineTiming::Range> finish();

private:
    void closeFrame();

    double m_mergeGap;
    qint64 m_frameStart = 0;
    std::size_t m_inFrame = 0;
    float m_sum = 0;
    QList<RecordingLineTiming::Range> m_runs;
};

// The error every step of a transcription ends with when its caller cancels.
class RecordingTranscriptionCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "transcription cancelled"; }
};

} // namespace vl::recording
