#include "recording/edit/recording_duration_text.h"

#include <algorithm>
#include <cmath>

namespace vl::recording {

QString durationText(double seconds)
{
    const qint64 s = std::isfinite(seconds) ? qint64(std::clamp(std::floor(seconds), 0.0, 2147483647.0)) : 0;
    if (s < 3600)
        return QString::asprintf("%d:%02d", int((s % 3600) / 60), int(s % 60));
    return QString::asprintf("%d:%02d:%02d", int(s / 3600), int((s % 3600) / 60), int(s % 60));
}

} // namespace vl::recording
