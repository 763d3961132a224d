#include "platform/capture/linux/x11_capture_content.h"

#include "platform/capture/recording_failure.h"

namespace vl::platform {

X11FramePlan x11FramePlan(const RecordingFilterPlan& plan, const RecordingStreamConfiguration& configuration,
                          const std::shared_ptr<const RecordingContentSource>& source, qint32 ownProcessID)
{
    const auto content = std::dynamic_pointer_cast<const X11ContentSource>(source);
    if (!content || !content->displayRoots.contains(plan.displayID))
        throw RecordingFailureError(RecordingFailure::targetUnavailable);
    if (plan.kind == RecordingFilterPlan::Kind::windows && plan.windows.isEmpty())
        throw RecordingFailureError(RecordingFailure::targetUnavailable);
    if (plan.kind != RecordingFilterPlan::Kind::display) {
        // A listed window that the snapshot does not hold fails rather than leaving fewer out.
        for (const quint32 window : plan.windows) {
            if (!content->snapshot.window(window))
                throw RecordingFailureError(RecordingFailure::targetUnavailable);
        }
    }
    const QRect display = content->displayRoots.value(plan.displayID);
    X11FramePlan result;
    result.source = configuration.sourceRect.toAlignedRect().translated(display.topLeft());
    result.output = QSize(configuration.pixelWidth, configuration.pixelHeight);
    result.showsCursor = configuration.showsCursor;
    result.showsClicks = configuration.showsMouseClicks;
    switch (plan.kind) {
    case RecordingFilterPlan::Kind::display:
        result.kind = X11FramePlan::Kind::display;
        result.excludingProcess = plan.excludingProcess;
        if (plan.excludingProcess)
            result.kept.assign(plan.windows.begin(), plan.windows.end());
        break;
    case RecordingFilterPlan::Kind::displayExcluding:
        result.kind = X11FramePlan::Kind::display;
        result.leftOut.assign(plan.windows.begin(), plan.windows.end());
        break;
    case RecordingFilterPlan::Kind::windows:
        result.kind = X11FramePlan::Kind::windows;
        result.windows.assign(plan.windows.begin(), plan.windows.end());
        result.followed = plan.windows.front();
        for (const quint32 window : plan.windows) {
            const RecordingContent::Window* listed = content->snapshot.window(window);
            if (listed && listed->processID != ownProcessID) {
                result.followed = window;
                break;
            }
        }
        break;
    }
    return result;
}

} // namespace vl::platform
