#pragma once

// What one stream shows of its display. Every window list is sorted ascending and holds no
// duplicates.
//   display:          the whole display; when `excludingProcess` is set, every window of that
//                     process is left out except those in `windows` (the excepted windows);
//   displayExcluding: the whole display without exactly the windows in `windows`;
//   windows:          only the windows in `windows`, drawn where they lie on that display.
#include <QList>

#include <optional>

namespace vl::platform {

struct RecordingFilterPlan {
    enum class Kind { display, displayExcluding, windows };

    Kind kind = Kind::display;
    quint32 displayID = 0;
    std::optional<qint32> excludingProcess;
    QList<quint32> windows;

    static RecordingFilterPlan display(quint32 displayID, std::optional<qint32> excludingProcess,
                                       QList<quint32> exceptingWindows);
    static RecordingFilterPlan displayExcluding(quint32 displayID, QList<quint32> windows);
    static RecordingFilterPlan includingWindows(quint32 displayID, QList<quint32> windows);

    friend bool operator==(const RecordingFilterPlan&, const RecordingFilterPlan&) = default;
};

} // namespace vl::platform
