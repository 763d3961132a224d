#pragma once

// Everything an agent document says about one recording, gathered into one value, with the fixed
// English sentences that describe it (title, facts, sound, what the document lacks).
#include "agentdocs/frame_reading.h"
#include "agentdocs/recording_transcript.h"
#include "platform/capture/recording_audio.h"
#include "recording/engine/input/recording_input_track.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace vl::agentdocs {

// Parts written by an on-device language model; nothing produces them yet.
struct AgentDocumentAIParts {
    struct Ask {
        QString change;
        QString quote;
        int milliseconds = 0;
        friend bool operator==(const Ask&, const Ask&) = default;
    };
    std::optional<QString> title;
    std::optional<QString> summary;
    QMap<int, QString> chapterTitles;
    QList<Ask> asks;
    QStringList gaps;
    friend bool operator==(const AgentDocumentAIParts&, const AgentDocumentAIParts&) = default;
};

struct AgentDocumentContent {
    struct Facts {
        using Size = FramePixelSize;
        QDateTime startedAt;
        double duration = 0;
        QList<Size> displays;
        std::optional<QString> appName;
        std::optional<QString> domain;
        QString version;
        QDateTime preparedAt;
        QTimeZone timeZone = QTimeZone::utc();
        bool wholeDisplays = false;
        friend bool operator==(const Facts&, const Facts&) = default;
    };

    // One display's input file, as much of it as could be read.
    struct InputTrack {
        // The recording engine's own event types, as its input file holds them.
        using Button = recording::RecordingInputTrack::Button;
        using Phase = recording::RecordingInputTrack::Phase;
        using Click = recording::RecordingInputTrack::Click;
        using Shortcut = recording::RecordingInputTrack::Shortcut;

        int display = 1;
        QString file;
        bool clicksSaved = false;
        bool shortcutsSaved = false;
        int width = 0;
        int height = 0;
        QList<Click> clicks;
        QList<Shortcut> shortcuts;
        friend bool operator==(const InputTrack&, const InputTrack&) = default;

        // The track of display `display` from its input file's bytes: the whole form, else only
        // its two flags (size 0, no events), else none.
        static std::optional<InputTrack> decoded(int display, const QString& file, const QByteArray& data);
        // The track of a display's input file on disk; none without a file or when it can't be read.
        static std::optional<InputTrack> read(int display, const std::optional<QString>& inputFilePath);
        // Times in ms of the button-down clicks; empty when clicks weren't saved.
        QList<int> clickTimes() const;
    };

    struct SpokenLine {
        int start = 0;
        int end = 0;
        QString text;
        friend bool operator==(const SpokenLine&, const SpokenLine&) = default;
    };

    Facts facts;
    RecordingTranscript transcript;
    std::optional<platform::RecordingAudioSource> untranscribed;
    QList<int> chapters;
    FrameReading frames;
    QList<int> displaysLeftAsRecorded;
    QList<InputTrack> inputTracks;
    std::optional<AgentDocumentAIParts> ai;
    QList<int> displaysWithoutInput;

    friend bool operator==(const AgentDocumentContent&, const AgentDocumentContent&) = default;

    QString title() const;
    QString factsText() const;
    QString soundSentence() const;
    QStringList missing() const;
    QList<SpokenLine> spokenLines() const;
};

// Text from a recording made safe and single-line for the document, cut to `limit` characters.
QString cleanText(const QString& text, int limit);
QString cleanTextUnlimited(const QString& text);

} // namespace vl::agentdocs
