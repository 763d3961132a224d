#pragma once

// The program's capabilities in catalogue order, each with its declaration and the factory that
// makes its module over the shared services. The composition root walks this table and knows no
// capability's insides; a capability's engines are made in its own factory.
#include "core/capability.h"
#include "core/capability_descriptor.h"
#include "framework/capability_module.h"
#include "framework/capability_services.h"

#include <memory>
#include <vector>

namespace vl::settings {
class PluginPreferenceStore;
}
namespace vl::shortcuts {
class SymbolicHotKeyPreferences;
class SystemScreenshotShortcutTakeover;
} // namespace vl::shortcuts

namespace vl::app {

struct CapabilityRow {
    using Factory = std::shared_ptr<CapabilityModule> (*)(const CapabilityServices&);

    core::Capability capability;
    core::CapabilityDescriptor (*descriptor)();
    // Whether this version carries the capability's work. One that does not stays declared (its
    // page, its stored settings) but shows as not available, cannot be turned on, registers no
    // keys and adds no tab.
    bool isBuiltIn = false;
    // None: the descriptor-only module over the catalogue's descriptor.
    Factory make = nullptr;
    // Whether the capability reads what is typed, so that the shell watches for password fields
    // while it is on (the key display hides such typing, keyword expansion leaves it alone).
    bool readsTyping = false;
    // Whether the module is made at start even while the capability is off, because other parts
    // reach its work then: the Search tab lists snippets and sync keeps them in step, ScreenGrabs
    // takes Clipboard History's screenshot side when it is made, and a take shows its shortcuts on
    // Keystrokes' key display. Every other module of a capability that is off at start is made
    // when first needed.
    bool madeWhileOff = false;
};

// In catalogue order: quickSearch, clipboardHistory, screenshotTools, dictation,
// windowManagement, keyboardShortcutter, snippets, timer, emojiPicker, translation, keystrokes.
const std::vector<CapabilityRow>& capabilityTable();
// The declarations of the table, in its order, for the process entry to register in the catalogue;
// each one's `isAvailable` is its row's `isBuiltIn`.
std::vector<core::CapabilityDescriptor> builtInCapabilityDescriptors();
// Whether this version carries the capability's work (its module is built and wired).
bool isBuiltInThisVersion(core::Capability capability);
// The capability whose module shows the Quick Search panel: a composition that gives its module
// builds no panel.
core::Capability panelCapability();
// The capability's row; none for one the table does not list.
const CapabilityRow* capabilityRow(core::Capability capability);
// The takeover of the system's screenshot shortcuts over `hotKeys`, whose taken-over and left-alone
// sets live in ScreenGrabs' settings in `plugins`.
std::shared_ptr<shortcuts::SystemScreenshotShortcutTakeover>
makeScreenshotShortcutTakeover(std::shared_ptr<shortcuts::SymbolicHotKeyPreferences> hotKeys,
                               settings::PluginPreferenceStore& plugins);
// The capabilities' one-time moves of older data into their folders, run at launch before any
// store opens them.
void moveCapabilityDataAtLaunch();

} // namespace vl::app
