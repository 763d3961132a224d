#pragma once

// The recorder's only way to the screen and the sound: read what can be captured, make one video
// stream per recorded display, one audio stream for the microphone and the computer's own sound,
// and ask about windows. Backends: SimulatedCaptureSystem (tests, and machines without a desktop),
// InertRecordingCaptureSystem (nothing can be captured: Wayland, no backend), and the X11 and
// PulseAudio backend in the Linux folder.
//
// Threads: every call is made on the main thread. Samples leave streams through the
// RecordingSampleHandler on capture threads (see recording_sample_handler.h).
// Failures: operations that can fail throw RecordingFailureError with:
//   screenRecordingDenied  capture is refused (for instance under Wayland);
//   targetUnavailable      the plan names a display or window the content does not hold, or a
//                          `windows` plan lists no window;
//   captureFailed          anything else the backend could not do;
//   stoppedByMacOS         (only through `stopped`) the system ended a running stream.
#include "platform/capture/recording_audio.h"
#include "platform/capture/recording_content.h"
#include "platform/capture/recording_filter_plan.h"
#include "platform/capture/recording_interface_windows.h"
#include "platform/capture/recording_sample_handler.h"
#include "platform/capture/recording_stream.h"
#include "platform/capture/recording_stream_configuration.h"

#include <QCoro/QCoroTask>

#include <QRectF>
#include <QSet>

#include <memory>
#include <optional>

namespace vl::platform {

class RecordingCaptureSystem {
public:
    virtual ~RecordingCaptureSystem() = default;

    // The displays, the application windows and the applications now, with the backend's own
    // source record filled in.
    virtual QCoro::Task<RecordingContent> content() = 0;

    // A video stream of one display showing what `plan` says, with `configuration`'s size, source
    // rectangle and rate. `content` is the snapshot the plan was computed from. Frames reach
    // `handler.video` at the configured size. Nothing starts until RecordingStream::start().
    // Never leaves anything half made behind when it throws.
    virtual std::shared_ptr<RecordingStream> makeStream(const RecordingFilterPlan& plan,
                                                        const RecordingStreamConfiguration& configuration,
                                                        const RecordingContent& content,
                                                        RecordingSampleHandler handler) = 0;

    // One stream for the switched-on sources of `audio`: the default microphone and the
    // computer's own sound (without this program's own sound where the desktop allows). Buffers
    // reach `handler.audio` with their source. Nothing starts until RecordingStream::start().
    virtual std::shared_ptr<RecordingStream> makeAudioStream(const RecordingAudio& audio,
                                                             const RecordingContent& content,
                                                             RecordingSampleHandler handler) = 0;

    // The window's frame in global points now; absent when the window is gone, not on the screen
    // or unreadable. Never throws.
    virtual std::optional<QRectF> windowFrame(quint32 window) = 0;

    // The window numbers of this program's visible windows (numbers outside 1...2^32-1 are
    // dropped). Never throws.
    virtual QSet<quint32> ownWindowNumbers() = 0;

    // This program's recording-interface windows. Never throws.
    virtual RecordingInterfaceWindows interfaceWindows() = 0;

    // Whether the window is listed by the window server now; absent when unknown. Never throws.
    virtual std::optional<bool> isWindowOnScreen(quint32 window) = 0;
};

} // namespace vl::platform
