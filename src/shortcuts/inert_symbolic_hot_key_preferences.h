#pragma once

// The do-nothing twin: nothing can be read (so no takeover starts), writes and reloads succeed.
#include "shortcuts/symbolic_hot_key_preferences.h"

namespace vl::shortcuts {

class InertSymbolicHotKeyPreferences final : public SymbolicHotKeyPreferences {
public:
    HotKeyDictionary readHotKeys() override
    {
        throw SymbolicHotKeyPreferencesError(SymbolicHotKeyPreferencesError::Kind::unreadable);
    }
    void writeHotKeys(const HotKeyDictionary&) override {}
    void reloadSystemSettings() override {}
};

} // namespace vl::shortcuts
