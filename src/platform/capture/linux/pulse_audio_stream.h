#pragma once

// The audio stream of the X11 backend over PulseAudio: it connects and opens its sources when it
// starts (off the main thread; no sound server, or a source that cannot be opened, fails the start
// with captureFailed) and hands every buffer on as 32-bit float at 48 kHz with its source. A
// source that goes away (its device, or the whole sound server) stops delivering and is reported
// through the handler's audioSourceFailed while the others go on; it is looked for again, and
// reported through audioSourceReturned when it records again. Stopping never waits on a read.
#include "platform/capture/recording_audio.h"
#include "platform/capture/recording_sample_handler.h"
#include "platform/capture/recording_stream.h"

#include <QString>

#include <memory>
#include <mutex>

namespace vl::platform {

class PulseAudioCapture;

class PulseAudioStream final : public RecordingStream {
public:
    PulseAudioStream(RecordingAudio audio, QString clientName, RecordingSampleHandler handler);
    ~PulseAudioStream() override;

    QCoro::Task<void> start() override;
    QCoro::Task<void> stop() override;
    // Audio streams have no picture: these change nothing.
    QCoro::Task<void> updateConfiguration(QRectF sourceRect) override;
    QCoro::Task<void> updateFilter(RecordingFilterPlan plan, std::shared_ptr<const RecordingContentSource> source) override;

private:
    // What the sound server's callbacks share with the stream; it owns nothing of the capture, so
    // the callbacks can hold it for as long as they live.
    struct Shared;
    RecordingAudio m_audio;
    QString m_clientName;
    std::shared_ptr<Shared> m_shared;
    // Main thread only.
    std::shared_ptr<PulseAudioCapture> m_capture;
};

} // namespace vl::platform
