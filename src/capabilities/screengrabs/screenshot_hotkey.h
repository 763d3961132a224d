#pragma once

// The three screenshot hot keys: what each captures and the key of its "Open the editor after the
// screenshot" switch.
#include "core/capability_shortcut.h"

#include <QString>

#include <array>
#include <optional>

namespace vl::screengrabs {

enum class ScreenshotHotkey { screen, screenAndEdit, areaAndEdit };

constexpr std::array<ScreenshotHotkey, 3> allCasesOf(ScreenshotHotkey)
{
    return {ScreenshotHotkey::screen, ScreenshotHotkey::screenAndEdit, ScreenshotHotkey::areaAndEdit};
}

std::optional<ScreenshotHotkey> screenshotHotkey(core::CapabilityShortcut shortcut);
core::CapabilityShortcut capabilityShortcut(ScreenshotHotkey hotkey);
// The global-shortcut id: "screenshotScreen", "screenshotScreenAndEdit", "screenshotArea".
QString commandId(ScreenshotHotkey hotkey);
// The accessibility identifier of the hot key's editor switch on the settings page.
QString opensEditorSettingKey(ScreenshotHotkey hotkey);

inline size_t qHash(ScreenshotHotkey hotkey, size_t seed = 0)
{
    return ::qHash(int(hotkey), seed);
}

} // namespace vl::screengrabs
