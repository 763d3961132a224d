#include "platform/capture/recording_filter_plan.h"

#include <algorithm>

namespace vl::platform {

namespace {

QList<quint32> sortedUniqueWindowNumbers(QList<quint32> windows)
{
    std::sort(windows.begin(), windows.end());
    windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
    return windows;
}

} // namespace

RecordingFilterPlan RecordingFilterPlan::display(quint32 displayID, std::optional<qint32> excludingProcess,
                                                 QList<quint32> exceptingWindows)
{
    return {Kind::display, displayID, excludingProcess, sortedUniqueWindowNumbers(std::move(exceptingWindows))};
}

RecordingFilterPlan RecordingFilterPlan::displayExcluding(quint32 displayID, QList<quint32> windows)
{
    return {Kind::displayExcluding, displayID, std::nullopt, sortedUniqueWindowNumbers(std::move(windows))};
}

RecordingFilterPlan RecordingFilterPlan::includingWindows(quint32 displayID, QList<quint32> windows)
{
    return {Kind::windows, displayID, std::nullopt, sortedUniqueWindowNumbers(std::move(windows))};
}

} // namespace vl::platform
