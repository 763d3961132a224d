#include "app/capabilities/capability_descriptors.h"

#include "capabilities/clipboard/clipboard_history_descriptor.h"
#include "capabilities/coach/shortcut_coach_descriptor.h"
#include "capabilities/dictation/dictation_descriptor.h"
#include "capabilities/emoji/emoji_picker_descriptor.h"
#include "capabilities/keystrokes/keystrokes_descriptor.h"
#include "capabilities/snippets/snippets_descriptor.h"
#include "capabilities/timers/timers_descriptor.h"
#include "capabilities/translation/translation_descriptor.h"
#include "capabilities/windows/window_manager_descriptor.h"
#include "quicksearch/quick_search_descriptor.h"
#include "capabilities/screengrabs/screen_grabs_descriptor.h"

namespace vl::app {

bool isBuiltInThisVersion(core::Capability capability)
{
    // The one switch per capability: whether this version carries its work. A capability whose
    // module is not built yet stays declared (its page, its stored settings) but shows as not
    // available, cannot be turned on, registers no keys and adds no tab. Set its line to true in
    // the change that lands its module.
    using core::Capability;
    switch (capability) {
    case Capability::quickSearch: return true;
    case Capability::clipboardHistory: return true;
    case Capability::screenshotTools: return false;
    case Capability::dictation: return true;
    case Capability::windowManagement: return true;
    case Capability::keyboardShortcutter: return true;
    case Capability::snippets: return true;
    case Capability::timer: return true;
    case Capability::emojiPicker: return true;
    case Capability::translation: return true;
    case Capability::keystrokes: return true;
    }
    return false;
}

std::vector<core::CapabilityDescriptor> builtInCapabilityDescriptors()
{
    // Catalogue order, which every catalogue list follows; it is not the order of the cases.
    std::vector<core::CapabilityDescriptor> descriptors{
        quicksearch::quickSearchDescriptor(),
        clipboard::clipboardHistoryDescriptor(),
        screengrabs::screenGrabsDescriptor(),
        dictation::dictationDescriptor(),
        windows::windowManagerDescriptor(),
        coach::shortcutCoachDescriptor(),
        snippets::snippetsDescriptor(),
        timers::timersDescriptor(),
        emoji::emojiPickerDescriptor(),
        translation::translationDescriptor(),
        keystrokes::keystrokesDescriptor(),
    };
    for (core::CapabilityDescriptor& descriptor : descriptors)
        descriptor.isAvailable = isBuiltInThisVersion(descriptor.capability);
    return descriptors;
}

} // namespace vl::app
