#include "app/composition/capability_table.h"

#include "capabilities/clipboard/clipboard_history_descriptor.h"
#include "capabilities/clipboard/clipboard_history_factory.h"
#include "capabilities/coach/composition/shortcut_coach_factory.h"
#include "capabilities/coach/shortcut_coach_descriptor.h"
#include "capabilities/dictation/dictation_descriptor.h"
#include "capabilities/dictation/dictation_factory.h"
#include "capabilities/emoji/emoji_picker_descriptor.h"
#include "capabilities/emoji/emoji_picker_factory.h"
#include "capabilities/keystrokes/keystrokes_descriptor.h"
#include "capabilities/keystrokes/keystrokes_factory.h"
#include "capabilities/snippets/snippets_descriptor.h"
#include "capabilities/snippets/snippets_factory.h"
#include "capabilities/timers/timers_descriptor.h"
#include "capabilities/timers/timers_factory.h"
#include "capabilities/translation/translation_composition.h"
#include "capabilities/translation/translation_descriptor.h"
#include "capabilities/windows/window_manager_descriptor.h"
#include "capabilities/windows/window_manager_factory.h"
#include "quicksearch/quick_search_descriptor.h"
#include "foundation/product_paths.h"
#include "platform/user_defaults.h"
#include "quicksearch/quick_search_factory.h"
#include "capabilities/screengrabs/composition/screengrabs_factory.h"
#include "capabilities/screengrabs/history/screengrabs_history_move.h"
#include "capabilities/screengrabs/screen_grabs_descriptor.h"

namespace vl::app {

const std::vector<CapabilityRow>& capabilityTable()
{
    // Catalogue order, which every catalogue list follows. A capability whose module is not built
    // yet has no factory; its line gets one (and isBuiltIn) in the change that lands its module.
    using core::Capability;
    static const std::vector<CapabilityRow> table{
        {Capability::quickSearch, quicksearch::quickSearchDescriptor, true, quicksearch::makeQuickSearchModule},
        {Capability::clipboardHistory, clipboard::clipboardHistoryDescriptor, true,
         clipboard::makeClipboardHistoryModule, false, true},
        {Capability::screenshotTools, screengrabs::screenGrabsDescriptor, true, screengrabs::makeScreenGrabsModule},
        {Capability::dictation, dictation::dictationDescriptor, true, dictation::makeDictationModule},
        {Capability::windowManagement, windows::windowManagerDescriptor, true, windows::makeWindowManagerModule},
        {Capability::keyboardShortcutter, coach::shortcutCoachDescriptor, true, coach::makeShortcutCoachModule},
        {Capability::snippets, snippets::snippetsDescriptor, true, snippets::makeSnippetsModule, true, true},
        {Capability::timer, timers::timersDescriptor, true, timers::makeTimerModule},
        {Capability::emojiPicker, emoji::emojiPickerDescriptor, true, emoji::makeEmojiPickerModule},
        {Capability::translation, translation::translationDescriptor, true, translation::makeTranslationModule},
        {Capability::keystrokes, keystrokes::keystrokesDescriptor, true, keystrokes::makeKeystrokesModule, true, true},
    };
    return table;
}

core::Capability panelCapability()
{
    return core::Capability::quickSearch;
}

const CapabilityRow* capabilityRow(core::Capability capability)
{
    for (const CapabilityRow& row : capabilityTable())
        if (row.capability == capability)
            return &row;
    return nullptr;
}

bool isBuiltInThisVersion(core::Capability capability)
{
    const CapabilityRow* row = capabilityRow(capability);
    return row && row->isBuiltIn;
}

std::vector<core::CapabilityDescriptor> builtInCapabilityDescriptors()
{
    std::vector<core::CapabilityDescriptor> descriptors;
    for (const CapabilityRow& row : capabilityTable()) {
        descriptors.push_back(row.descriptor());
        descriptors.back().isAvailable = row.isBuiltIn;
    }
    return descriptors;
}

std::shared_ptr<shortcuts::SystemScreenshotShortcutTakeover>
makeScreenshotShortcutTakeover(std::shared_ptr<shortcuts::SymbolicHotKeyPreferences> hotKeys,
                               settings::PluginPreferenceStore& plugins)
{
    return screengrabs::makeScreenshotShortcutTakeover(std::move(hotKeys), plugins);
}

void moveCapabilityDataAtLaunch()
{
    // Older screen captures join ScreenGrabs' folders.
    screengrabs::ScreengrabsHistoryMove::runAtLaunch(foundation::FileRoots::current(), platform::UserDefaults::standard());
}

} // namespace vl::app
