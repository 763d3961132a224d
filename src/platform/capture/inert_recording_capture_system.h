#pragma once

// Captures nothing: content and every stream fail with captureFailed; window questions have no
// answer. Used whenever no capture backend was built.
#include "platform/capture/recording_capture_system.h"

namespace vl::platform {

class InertRecordingCaptureSystem final : public RecordingCaptureSystem {
public:
    QCoro::Task<RecordingContent> content() override;
    std::shared_ptr<RecordingStream> makeStream(const RecordingFilterPlan& plan,
                                                const RecordingStreamConfiguration& configuration,
                                                const RecordingContent& content, RecordingSampleHandler handler) override;
    std::shared_ptr<RecordingStream> makeAudioStream(const RecordingAudio& audio, const RecordingContent& content,
                                                     RecordingSampleHandler handler) override;
    std::optional<QRectF> windowFrame(quint32) override { return std::nullopt; }
    QSet<quint32> ownWindowNumbers() override { return {}; }
    RecordingInterfaceWindows interfaceWindows() override { return {}; }
    std::optional<bool> isWindowOnScreen(quint32) override { return std::nullopt; }
};

} // namespace vl::platform
