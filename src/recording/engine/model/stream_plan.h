#pragma once

// The plan of every stream of a take: what each stream follows, the filter it runs with and the
// configuration it was made with; and the planning that turns a target into those plans.
#include "platform/capture/recording_content.h"
#include "platform/capture/recording_filter_plan.h"
#include "platform/capture/recording_interface_windows.h"
#include "platform/capture/recording_stream.h"
#include "platform/capture/recording_stream_configuration.h"
#include "recording/engine/model/recording_take.h"
#include "recording/engine/model/recording_target.h"

#include <QList>
#include <QSet>

#include <memory>
#include <optional>

namespace vl::recording {

using platform::RecordingContent;
using platform::RecordingFilterPlan;
using platform::RecordingInterfaceWindows;
using platform::RecordingStream;
using platform::RecordingStreamConfiguration;

// What one stream follows.
struct StreamSource {
    enum class Kind { display, area, window };
    Kind kind = Kind::display;
    quint32 display = 0;
    QRectF rect;
    quint32 window = 0;

    static StreamSource forDisplay(quint32 display) { return {Kind::display, display, {}, 0}; }
    static StreamSource forArea(quint32 display, QRectF rect) { return {Kind::area, display, rect, 0}; }
    static StreamSource forWindow(quint32 window) { return {Kind::window, 0, {}, window}; }
    friend bool operator==(const StreamSource& a, const StreamSource& b);
};

struct StreamPlan {
    StreamSource source;
    RecordingFilterPlan plan;
    RecordingStreamConfiguration configuration;
    std::shared_ptr<RecordingStream> stream;
    RecordingContent planContent;
    std::optional<RecordingFilterPlan> pending;
};

struct PlanningRequest {
    RecordingTarget target;
    RecordingContent content;
    qint32 ownProcessID = 0;
    QSet<quint32> overlayWindows;
    RecordingInterfaceWindows interfaceWindows;
    int framesPerSecond = 30;
    bool showsCursor = true;
    bool showsMouseClicks = false;
    RecordingOwnWindows ownWindows;
};

// One plan per stream, in take order. Throws RecordingFailureError(targetUnavailable) when the
// target cannot be placed.
QList<StreamPlan> planStreams(const PlanningRequest& request);

// The filter of a whole-display or area stream for display `display`, keeping or hiding the
// program's own windows as `ownWindows` says.
RecordingFilterPlan ownWindowsFilter(quint32 display, const RecordingContent& content, qint32 ownProcessID,
                                     const QSet<quint32>& overlayWindows, const RecordingInterfaceWindows& interface,
                                     RecordingOwnWindows ownWindows);

// A `windows` plan showing `window` and the kept own windows, on the display the window overlaps
// most; none when the window is absent, the program's own, or on no display.
std::optional<RecordingFilterPlan> filterPlanForWindow(quint32 window, qint32 ownProcessID, const QSet<quint32>& kept,
                                                       const RecordingContent& content);

// For a `windows` plan, the same plan keeping only `window` and the numbers in `kept` (in order);
// any other plan unchanged.
RecordingFilterPlan keepingWindows(const RecordingFilterPlan& plan, quint32 window, const QSet<quint32>& kept);

// The display overlapping `frame` most (the first on ties); none when none overlaps.
const RecordingContent::Display* displayForFrame(const QList<RecordingContent::Display>& displays, QRectF frame);

// The largest side of a planned stream.
constexpr int largestStreamSide = 8192;

} // namespace vl::recording
