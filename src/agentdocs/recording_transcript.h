#pragma once

// A recording's timed transcript as the agent document reads it: lines of speech or of a gap, in
// seconds on the recording's clock. The same shape as the recording engine's transcript, which
// replaces this one once the engine's transcriber is part of the build.
#include "platform/capture/recording_audio.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace vl::agentdocs {

enum class RecordingTranscriptGap { repeatedLine, trackLabelsDisagree, noAudio, noSpeech };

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
    static RecordingTranscriptLine gap(double start, double end, RecordingTranscriptGap reason) { return {start, end, reason}; }
};

struct RecordingTranscript {
    std::optional<QString> language;
    std::optional<platform::RecordingAudioSource> source;
    QList<RecordingTranscriptLine> lines;
    friend bool operator==(const RecordingTranscript&, const RecordingTranscript&) = default;
};

} // namespace vl::agentdocs
