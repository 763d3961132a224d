#include "core/capability_shortcut_declarations.h"

#include "core/capability_catalog.h"
#include "core/plugin_vocabulary.h"
#include "support/precondition.h"

namespace vl::core {

namespace {

std::pair<Capability, PluginShortcut> declaration(CapabilityShortcut shortcut)
{
    auto found = CapabilityCatalog::shortcutDeclaration(shortcut);
    VL_PRECONDITION(found.has_value(), "the global shortcut must be declared by a registered capability");
    return std::move(*found);
}

bool blockedByRecording(const PluginShortcut& declared, int macOSMajorVersion)
{
    return declared.needsRecording && !PluginCompatibility{macOSMajorVersion}.supportsRecording();
}

} // namespace

Capability capability(CapabilityShortcut shortcut)
{
    return declaration(shortcut).first;
}

QString title(CapabilityShortcut shortcut)
{
    return declaration(shortcut).second.title;
}

std::optional<ShortcutBinding> defaultBinding(CapabilityShortcut shortcut)
{
    return declaration(shortcut).second.defaultBinding;
}

bool hasNoDetail(CapabilityShortcut shortcut)
{
    return !declaration(shortcut).second.detail.has_value();
}

bool isAvailable(CapabilityShortcut shortcut, int macOSMajorVersion)
{
    return !blockedByRecording(declaration(shortcut).second, macOSMajorVersion);
}

std::optional<QString> detail(CapabilityShortcut shortcut, int macOSMajorVersion)
{
    const PluginShortcut declared = declaration(shortcut).second;
    if (blockedByRecording(declared, macOSMajorVersion))
        return PluginCompatibility::recordingRequirementText();
    return declared.detail;
}

} // namespace vl::core
