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
#include "screengrabs/screen_grabs_descriptor.h"

namespace vl::app {

std::vector<core::CapabilityDescriptor> builtInCapabilityDescriptors()
{
    // Catalogue order, which every catalogue list follows; it is not the order of the cases.
    return {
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
}

} // namespace vl::app
