#pragma once

// The resolver for a desktop without Spotlight (every Linux desktop). No system search owns Quick
// Search's shortcut, but another program can: a desktop that binds the same keys (GNOME binds
// Super+Space to switching input sources) holds the key grab, and ours is refused. So the
// conflict status comes from the hot-key coordinator: a binding is in conflict while its
// registration was refused. Nothing of the desktop's own settings is ever changed; the user is
// told to record another shortcut or free this one in the desktop's settings.
//
// Without a coordinator (tests, before the model is built) there is never a conflict. Without
// this resolver the takeover would read the missing system entry as "cannot tell" and the
// onboarding's Quick Search step could never be passed.
#include "shortcuts/spotlight_shortcut_conflict_resolver.h"

namespace vl::foundation {
class GlobalShortcutCoordinator;
}

namespace vl::shortcuts {

class AbsentSpotlightResolver final : public SpotlightShortcutConflictResolving {
public:
    // The coordinator whose refused registrations tell that another program owns a binding. Not
    // owned; must outlive the resolver or be reset to null first.
    void setCoordinator(const foundation::GlobalShortcutCoordinator* coordinator) { m_coordinator = coordinator; }

    // Changes nothing: a refused binding fails with the instructions, any other stays unchanged.
    SpotlightShortcutRelease turnOffSpotlightShortcut(quint32 keyCode, quint32 carbonModifiers) override;
    // `conflict` while a registration of this key code and modifier mask was refused.
    SpotlightShortcutConflictStatus status(const HotKeyDictionary&, quint32 keyCode, quint32 carbonModifiers) const override;
    HotKeyDictionary readHotKeys() override { return {}; }

    // Whether a registration of the combination was refused by the desktop.
    bool isRefused(quint32 keyCode, quint32 modifiers) const;

private:
    const foundation::GlobalShortcutCoordinator* m_coordinator = nullptr;
};

} // namespace vl::shortcuts
