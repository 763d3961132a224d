#pragma once

// The program's own recording-interface windows, by window number: the recording controls (the
// control bar and its panels) and the other recording windows (picker, countdown, highlights).
#include <QSet>

namespace vl::platform {

struct RecordingInterfaceWindows {
    QSet<quint32> controls;
    QSet<quint32> others;
    friend bool operator==(const RecordingInterfaceWindows&, const RecordingInterfaceWindows&) = default;
};

} // namespace vl::platform
