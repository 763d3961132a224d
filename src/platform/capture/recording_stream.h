#pragma once

// One capture stream that the recorder starts, re-frames, re-filters and stops. Every operation is
// called on the main thread, one at a time per stream; each awaits the backend and throws a
// RecordingFailureError when it fails. A stream delivers nothing before start() and nothing after
// stop() returned.
#include "platform/capture/recording_content.h"
#include "platform/capture/recording_filter_plan.h"

#include <QCoro/QCoroTask>

#include <QRectF>

#include <memory>

namespace vl::platform {

class RecordingStream {
public:
    virtual ~RecordingStream() = default;

    // Starts delivering samples. Called once.
    virtual QCoro::Task<void> start() = 0;
    // Stops delivering. Marks the stream as stopping first, so the stop it causes is never
    // reported through the handler's `stopped`. Called once; safe after a failed start.
    virtual QCoro::Task<void> stop() = 0;
    // A new source rectangle in display-local points; the frame size stays as configured (the
    // backend scales the new rectangle into it). Video streams only.
    virtual QCoro::Task<void> updateConfiguration(QRectF sourceRect) = 0;
    // A new filter, computed from the content whose `source` is given. Video streams only.
    virtual QCoro::Task<void> updateFilter(RecordingFilterPlan plan,
                                           std::shared_ptr<const RecordingContentSource> source) = 0;
};

} // namespace vl::platform
