#pragma once

// Which of the program's own windows may appear in a recording, and which of its windows are the
// recording controls or the picker's panels (by the window identifiers those windows carry).
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <optional>

namespace vl::recording {

struct RecordingOwnWindows {
    bool showsVellumet = false;
    bool showsControls = false;
    friend bool operator==(const RecordingOwnWindows&, const RecordingOwnWindows&) = default;
};

struct RecordingInterfaceWindows {
    QSet<quint32> controls;
    QSet<quint32> others;

    static const QSet<QString>& controlIdentifiers();
    static const QSet<QString>& otherIdentifiers();

    // From (identifier, window number) pairs of the program's windows, in any order; numbers outside
    // 1...2^32-1 are left out.
    static RecordingInterfaceWindows fromWindows(const QList<QPair<std::optional<QString>, qint64>>& windows);
    // The program's top-level widgets, by their object names, with their X window ids.
    static RecordingInterfaceWindows current();

    friend bool operator==(const RecordingInterfaceWindows&, const RecordingInterfaceWindows&) = default;
};

// The windows a capture leaves out: the picker-phase panels, and the controls unless they are shown,
// less the spared ones.
QSet<quint32> hiddenInterfaceWindows(const RecordingInterfaceWindows& windows, const QSet<quint32>& spared,
                                     bool showsControls);

} // namespace vl::recording
