#pragma once

// Turns one display's movie of a take into its transcript: tries the microphone's track first,
// then the computer's sound, skips silent tracks without opening the speech engine, and stops at
// the first track that yields speech. Conditions of the whole recording come first as gap lines.
#include "recording/engine/model/recording_take.h"
#include "recording/engine/transcript/recording_speech_opening.h"
#include "recording/engine/transcript/recording_track_audio_reader.h"
#include "recording/engine/transcript/recording_transcript.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace vl::recording {

struct RecordingTrackPlan {
    struct Candidate {
        int track = 0;
        std::optional<RecordingAudioSource> source;
        friend bool operator==(const Candidate&, const Candidate&) = default;
    };

    QList<Candidate> candidates;
    bool labelsDisagree = false;

    // `labels`: the sources the take wrote, one per track; `trackCount`: audio tracks in the file.
    RecordingTrackPlan(const QList<RecordingAudioSource>& labels, int trackCount);
    friend bool operator==(const RecordingTrackPlan&, const RecordingTrackPlan&) = default;
};

// A track is read in blocks and transcribed in stretches of about `chunkSamples`, each cut at the
// quietest point of its last ten seconds, so memory stays bounded whatever the take's length; the
// stretches' segments are moved onto the track's clock and the lines are timed from voiced runs
// gathered across the whole track.
class RecordingTranscriber {
public:
    static constexpr qint64 defaultChunkSamples = qint64(RecordingLineTiming::sampleRate) * 120;

    RecordingTranscriber(std::shared_ptr<speech::RecordingSpeechRecognizing> speech,
                         std::shared_ptr<const RecordingAudioTrackReading> audio,
                         qint64 chunkSamples = defaultChunkSamples);

    // Throws what the reader, the opening or the session throw (RecordingTranscriptFailure,
    // RecordingTranscriptionCancelled, ...); nothing partial is returned.
    QCoro::Task<RecordingTranscript> transcript(RecordingVideo video, std::function<void(double)> progress = {},
                                                support::CancellationToken cancel = {}) const;

    const std::shared_ptr<RecordingSpeechOpening>& opening() const { return m_opening; }

    // The index of the first sample whose magnitude reaches the voice floor; none: silence.
    static std::optional<qint64> firstSound(const std::vector<float>& samples);
    // Where to end a stretch of `pending` that holds at least `chunk` samples: the middle of the
    // longest quiet run of frames in the `lookback` samples before `chunk`, else the quietest
    // frame's start; a whole number of frames, never 0.
    static qint64 cutPoint(const std::vector<float>& pending, qint64 chunk, qint64 lookback);

private:
    std::shared_ptr<speech::RecordingSpeechRecognizing> m_speech;
    std::shared_ptr<const RecordingAudioTrackReading> m_audio;
    std::shared_ptr<RecordingSpeechOpening> m_opening;
    qint64 m_chunkSamples;
};

} // namespace vl::recording
