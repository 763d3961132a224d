#pragma once

// The X11 backend's record of one content snapshot, and the frame plan of a stream computed from
// it: display identifiers are RandR monitor name atoms, window numbers are client windows, and
// global points are root pixels shifted so that the primary monitor's top-left corner is 0, 0.
#include "platform/capture/linux/x11_frame_composer.h"
#include "platform/capture/recording_content.h"
#include "platform/capture/recording_filter_plan.h"
#include "platform/capture/recording_stream_configuration.h"

#include <QHash>
#include <QPoint>
#include <QRect>

namespace vl::platform {

class X11ContentSource final : public RecordingContentSource {
public:
    RecordingContent snapshot;
    // Where global point 0, 0 lies in root coordinates.
    QPoint rootOrigin;
    // The displays' frames in root coordinates.
    QHash<quint32, QRect> displayRoots;
};

// The composer's plan for a stream of `plan` with `configuration`. Throws RecordingFailureError
// targetUnavailable when the source is not an X11 snapshot, its display is not in it, a listed
// window is not in it, or a `windows` plan lists none. `ownProcessID` tells which listed window
// a `windows` plan follows (the first that is not the program's own).
X11FramePlan x11FramePlan(const RecordingFilterPlan& plan, const RecordingStreamConfiguration& configuration,
                          const std::shared_ptr<const RecordingContentSource>& source, qint32 ownProcessID);

} // namespace vl::platform
