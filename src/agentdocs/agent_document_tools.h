#pragma once

// Every piece of outside work an agent document build needs, in one value the runner hands to each
// job: the transcriber, the screen reader (changes scanned, frames extracted and read), the
// program's version, the clock and the time zone. Tests give a job tools of their own.
#include "agentdocs/frame_reading.h"
#include "agentdocs/recording_transcript.h"
#include "platform/media/media_system.h"
#include "platform/vision/text_recognizer.h"
#include "recording/engine/model/recording_take.h"
#include "recording/engine/scan/screen_scan.h"
#include "shortcuts/frame_text_reading.h"
#include "support/cancellation_token.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <memory>

namespace vl::recording {
class RecordingTranscriber;
}

namespace vl::agentdocs {

class AgentDocumentTranscribing {
public:
    virtual ~AgentDocumentTranscribing() = default;
    // Throws what the transcriber throws (RecordingTranscriptFailure, cancellation, ...).
    virtual QCoro::Task<RecordingTranscript> transcript(recording::RecordingVideo video, std::function<void(double)> progress,
                                                        support::CancellationToken cancel) = 0;
};

// The recording engine's transcriber as the job uses it.
class RecordingTranscriberTool final : public AgentDocumentTranscribing {
public:
    explicit RecordingTranscriberTool(std::shared_ptr<recording::RecordingTranscriber> transcriber);
    QCoro::Task<RecordingTranscript> transcript(recording::RecordingVideo video, std::function<void(double)> progress,
                                                support::CancellationToken cancel) override;

private:
    std::shared_ptr<recording::RecordingTranscriber> m_transcriber;
};

class AgentDocumentScreen {
public:
    virtual ~AgentDocumentScreen() = default;
    // The scan of the given videos, in order. Throws ScreenScanError, FrameExtractionFailure.
    virtual QCoro::Task<recording::ScreenScan> scanChanges(QStringList videos, support::CancellationToken cancel) = 0;
    // `videos`: every display's movie in display order. Throws FrameExtractionFailure,
    // AgentDocumentCancelled, a file error.
    virtual QCoro::Task<FrameReading> readFrames(QList<PickedFrame> frames, int budget, QStringList videos,
                                                 QString folder, support::CancellationToken cancel) = 0;
};

// Scans with the recording engine's screen-change scan; extracts frames through the media engine
// and reads their text with the given reader.
class LiveAgentScreen final : public AgentDocumentScreen {
public:
    LiveAgentScreen(std::shared_ptr<platform::MediaSystem> media, std::shared_ptr<shortcuts::FrameTextReading> text);
    QCoro::Task<recording::ScreenScan> scanChanges(QStringList videos, support::CancellationToken cancel) override;
    QCoro::Task<FrameReading> readFrames(QList<PickedFrame> frames, int budget, QStringList videos, QString folder,
                                         support::CancellationToken cancel) override;

private:
    std::shared_ptr<platform::MediaSystem> m_media;
    std::shared_ptr<shortcuts::FrameTextReading> m_text;
};

// Reads nothing: both operations fail with FrameExtractionFailure at once.
class InertAgentScreen final : public AgentDocumentScreen {
public:
    QCoro::Task<recording::ScreenScan> scanChanges(QStringList videos, support::CancellationToken cancel) override;
    QCoro::Task<FrameReading> readFrames(QList<PickedFrame> frames, int budget, QStringList videos, QString folder,
                                         support::CancellationToken cancel) override;
};

struct AgentDocumentTools {
    std::shared_ptr<AgentDocumentTranscribing> transcriber;
    std::shared_ptr<AgentDocumentScreen> screen;
    QString version;
    // Callable from any thread.
    std::function<QDateTime()> now;
    QTimeZone timeZone;

    // The program's version, "unknown" when it has none.
    static QString appVersion();
    // The live tools: `transcriber` over the speech engine, the media engine's frames, the text
    // recogniser read at twice the size; the system clock and zone.
    static AgentDocumentTools live(std::shared_ptr<recording::RecordingTranscriber> transcriber,
                                   std::shared_ptr<platform::MediaSystem> media,
                                   std::shared_ptr<const platform::TextRecognizer> recognizer);
};

} // namespace vl::agentdocs
