#include "capabilities/keystrokes/model/key_display_content.h"

namespace vl::keystrokes {

std::set<DisplayID> KeyDisplayContent::targetDisplays(const std::vector<KeyDisplayScreen>& screens) const
{
    std::set<DisplayID> all;
    for (const KeyDisplayScreen& screen : screens)
        all.insert(screen.display);
    const std::optional<std::set<DisplayID>>& displays = configuration.displays;

    std::set<DisplayID> wanted;
    if (keepsWindowsOnScreen) {
        wanted = displays ? *displays : all;
    } else {
        if (!entries.empty()) {
            if (displays)
                wanted = *displays;
            else if (pointerDisplay)
                wanted.insert(*pointerDisplay);
        }
        for (const KeystrokeTimeline::Click& click : clicks) {
            const std::optional<DisplayID> display = KeyDisplayScreen::displayAt(screens, click.location);
            if (display && (!displays || displays->count(*display)))
                wanted.insert(*display);
        }
    }
    std::set<DisplayID> result;
    for (DisplayID display : wanted) {
        if (all.count(display))
            result.insert(display);
    }
    return result;
}

} // namespace vl::keystrokes
