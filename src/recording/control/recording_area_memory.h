#pragma once

// The last area the user recorded, kept in the user defaults under "screencast.lastArea" so that
// the next picker (after a restart too) offers it again, fitted to the screens connected then.
#include "recording/control/recording_screen_layout.h"

#include <optional>

namespace vl::platform {
class UserDefaults;
}

namespace vl::recording {

class RecordingAreaMemory {
public:
    static inline const QString key = QStringLiteral("screencast.lastArea");
    // An area narrower or lower than this on its screen is not offered.
    static constexpr double minimumSide = 24;

    explicit RecordingAreaMemory(platform::UserDefaults& defaults)
        : m_defaults(defaults)
    {
    }

    // Stores {"x", "y", "width", "height"} of the rectangle with its true corner and positive size.
    void save(const QRectF& rect);
    // The stored area on the screen that holds most of it, clipped to that screen; none when
    // nothing usable is stored, it lies on no screen now, or its part there is under 24 points
    // wide or high.
    std::optional<RecordingPickedArea> load(const RecordingScreenLayout& layout) const;

private:
    platform::UserDefaults& m_defaults;
};

} // namespace vl::recording
