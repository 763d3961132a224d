#pragma once

// Which of the program's windows are recording controls and which are the picker's panels, by the
// window identifiers (object names) they carry. The capture system answers the recorder with this.
#include "platform/capture/recording_interface_windows.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <optional>

namespace vl::recording {

const QSet<QString>& recordingControlIdentifiers();
const QSet<QString>& recordingOtherIdentifiers();

// From (identifier, window number) pairs of the program's windows; numbers outside 1...2^32-1 are
// left out, as are windows without one of the identifiers.
platform::RecordingInterfaceWindows interfaceWindowsFrom(const QList<QPair<std::optional<QString>, qint64>>& windows);
// The program's top-level widgets that exist on the server, shown or not.
platform::RecordingInterfaceWindows currentInterfaceWindows();

} // namespace vl::recording
