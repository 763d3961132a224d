#include "capabilities/screengrabs/screenshot_hotkey.h"

namespace vl::screengrabs {

std::optional<ScreenshotHotkey> screenshotHotkey(core::CapabilityShortcut shortcut)
{
    switch (shortcut) {
    case core::CapabilityShortcut::screenshotScreen:
        return ScreenshotHotkey::screen;
    case core::CapabilityShortcut::screenshotScreenAndEdit:
        return ScreenshotHotkey::screenAndEdit;
    case core::CapabilityShortcut::screenshotAreaAndEdit:
        return ScreenshotHotkey::areaAndEdit;
    default:
        return std::nullopt;
    }
}

core::CapabilityShortcut capabilityShortcut(ScreenshotHotkey hotkey)
{
    switch (hotkey) {
    case ScreenshotHotkey::screen:
        return core::CapabilityShortcut::screenshotScreen;
    case ScreenshotHotkey::screenAndEdit:
        return core::CapabilityShortcut::screenshotScreenAndEdit;
    case ScreenshotHotkey::areaAndEdit:
        break;
    }
    return core::CapabilityShortcut::screenshotAreaAndEdit;
}

QString commandId(ScreenshotHotkey hotkey)
{
    switch (hotkey) {
    case ScreenshotHotkey::screen:
        return QStringLiteral("screenshotScreen");
    case ScreenshotHotkey::screenAndEdit:
        return QStringLiteral("screenshotScreenAndEdit");
    case ScreenshotHotkey::areaAndEdit:
        break;
    }
    return QStringLiteral("screenshotArea");
}

QString opensEditorSettingKey(ScreenshotHotkey hotkey)
{
    return QStringLiteral("plugin.screenshotTools.opensEditor.") + commandId(hotkey);
}

} // namespace vl::screengrabs
