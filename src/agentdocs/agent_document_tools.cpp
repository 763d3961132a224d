#include "agentdocs/agent_document_tools.h"

#include "agentdocs/frames/frame_extractor.h"
#include "agentdocs/frames/upscaled_frame_text.h"
#include "agentdocs/off_thread.h"
#include "platform/bundle_info.h"
#include "recording/engine/transcript/recording_transcriber.h"

#include <QCoreApplication>

namespace vl::agentdocs {

RecordingTranscriberTool::RecordingTranscriberTool(std::shared_ptr<recording::RecordingTranscriber> transcriber)
    : m_transcriber(std::move(transcriber))
{
}

QCoro::Task<RecordingTranscript> RecordingTranscriberTool::transcript(recording::RecordingVideo video,
                                                                      std::function<void(double)> progress,
                                                                      support::CancellationToken cancel)
{
    auto transcriber = m_transcriber;
    QCoro::Task<RecordingTranscript> transcript = transcriber->transcript(std::move(video), std::move(progress), cancel);
    co_return co_await std::move(transcript);
}

LiveAgentScreen::LiveAgentScreen(std::shared_ptr<platform::MediaSystem> media, std::shared_ptr<shortcuts::FrameTextReading> text)
    : m_media(std::move(media)), m_text(std::move(text))
{
}

QCoro::Task<recording::ScreenScan> LiveAgentScreen::scanChanges(QStringList videos, support::CancellationToken cancel)
{
    auto media = m_media;
    const auto scan = [media, videos, cancel] { return recording::ScreenScan::scan(*media, videos, cancel); };
    QCoro::Task<recording::ScreenScan> scanning = offThread(scan);
    co_return co_await std::move(scanning);
}

QCoro::Task<FrameReading> LiveAgentScreen::readFrames(QList<PickedFrame> frames, int, QStringList videos, QString folder,
                                                      support::CancellationToken cancel)
{
    const FrameExtractor extractor(m_text, m_media);
    QCoro::Task<FrameReading> reading = extractor.read(std::move(frames), std::move(videos), std::move(folder), cancel);
    co_return co_await std::move(reading);
}

QCoro::Task<recording::ScreenScan> InertAgentScreen::scanChanges(QStringList, support::CancellationToken)
{
    throw FrameExtractionFailure();
    co_return recording::ScreenScan{};
}

QCoro::Task<FrameReading> InertAgentScreen::readFrames(QList<PickedFrame>, int, QStringList, QString,
                                                       support::CancellationToken)
{
    throw FrameExtractionFailure();
    co_return FrameReading{};
}

QString AgentDocumentTools::appVersion()
{
    // The version the program is released under is its bundle's; Qt's application version is
    // never set by the program.
    QString version = platform::BundleInfo::main().version().value_or(QString());
    if (version.isEmpty())
        version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("unknown") : version;
}

AgentDocumentTools AgentDocumentTools::live(std::shared_ptr<recording::RecordingTranscriber> transcriber,
                                            std::shared_ptr<platform::MediaSystem> media,
                                            std::shared_ptr<const platform::TextRecognizer> recognizer)
{
    AgentDocumentTools tools;
    tools.transcriber = std::make_shared<RecordingTranscriberTool>(std::move(transcriber));
    tools.screen = std::make_shared<LiveAgentScreen>(std::move(media), std::make_shared<UpscaledFrameText>(std::move(recognizer)));
    tools.version = appVersion();
    tools.now = [] { return QDateTime::currentDateTimeUtc(); };
    tools.timeZone = QTimeZone::systemTimeZone();
    return tools;
}

} // namespace vl::agentdocs
