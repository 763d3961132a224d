#pragma once

// The resolver for a desktop without Spotlight (every Linux desktop): no system search owns
// Quick Search's shortcut, so there is never a collision to resolve and nothing to switch off.
// Without it the takeover would read the missing system entry as "cannot tell" and the
// onboarding's Quick Search step could never be passed.
#include "shortcuts/spotlight_shortcut_conflict_resolver.h"

namespace vl::shortcuts {

class AbsentSpotlightResolver final : public SpotlightShortcutConflictResolving {
public:
    SpotlightShortcutRelease turnOffSpotlightShortcut(quint32, quint32) override
    {
        return SpotlightShortcutRelease::unchanged();
    }
    SpotlightShortcutConflictStatus status(const HotKeyDictionary&, quint32, quint32) const override
    {
        return SpotlightShortcutConflictStatus::noConflict();
    }
    HotKeyDictionary readHotKeys() override { return {}; }
};

} // namespace vl::shortcuts
