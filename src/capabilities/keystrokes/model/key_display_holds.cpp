#include "capabilities/keystrokes/model/key_display_holds.h"

#include <algorithm>

namespace vl::keystrokes {

std::vector<KeyDisplayHolds::Holder> KeyDisplayHolds::visibleHolders() const
{
    std::vector<Holder> visible;
    for (const Holder& holder : holders) {
        if (!holder.isHidden)
            visible.push_back(holder);
    }
    return visible;
}

bool KeyDisplayHolds::keepsWindowsOnScreen() const
{
    return std::any_of(holders.begin(), holders.end(),
                       [](const Holder& holder) { return !holder.isHidden && holder.keepsWindowsOnScreen; });
}

bool KeyDisplayHolds::isHidden(const QString& ownerID) const
{
    for (const Holder& holder : holders) {
        if (holder.owner.id == ownerID)
            return holder.isHidden;
    }
    return false;
}

std::optional<KeyDisplayConfiguration> KeyDisplayHolds::effectiveConfiguration() const
{
    const std::vector<Holder> visible = visibleHolders();
    if (visible.empty())
        return std::nullopt;
    KeyDisplayConfiguration result = visible.back().configuration;
    const bool anyShortcutsOnly = std::any_of(visible.begin(), visible.end(), [](const Holder& holder) {
        return holder.configuration.keys == KeyDisplayConfiguration::Keys::shortcutsOnly;
    });
    result.keys = anyShortcutsOnly ? KeyDisplayConfiguration::Keys::shortcutsOnly : KeyDisplayConfiguration::Keys::allKeys;

    const auto keeper = std::find_if(visible.rbegin(), visible.rend(),
                                     [](const Holder& holder) { return holder.keepsWindowsOnScreen; });
    if (keeper != visible.rend()) {
        result.showsClicks = keeper->configuration.showsClicks;
        result.displays = keeper->configuration.displays;
        result.anchor = keeper->configuration.anchor;
        return result;
    }
    result.displays.reset();
    result.anchor.reset();
    for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
        if (!result.displays && it->configuration.displays)
            result.displays = it->configuration.displays;
        if (!result.anchor && it->configuration.anchor)
            result.anchor = it->configuration.anchor;
    }
    return result;
}

bool KeyDisplayHolds::hold(const KeyDisplayOwner& owner, const KeyDisplayConfiguration& configuration,
                           bool keepsWindowsOnScreen, bool isHidden)
{
    for (Holder& holder : holders) {
        if (holder.owner.id != owner.id)
            continue;
        if (holder.configuration == configuration && holder.keepsWindowsOnScreen == keepsWindowsOnScreen)
            return false;
        holder.configuration = configuration;
        holder.keepsWindowsOnScreen = keepsWindowsOnScreen;
        return true;
    }
    holders.push_back(Holder{owner, configuration, keepsWindowsOnScreen, isHidden});
    return true;
}

bool KeyDisplayHolds::setHidden(bool hidden)
{
    bool changed = false;
    for (Holder& holder : holders) {
        if (holder.isHidden != hidden) {
            holder.isHidden = hidden;
            changed = true;
        }
    }
    return changed;
}

bool KeyDisplayHolds::release(const QString& ownerID)
{
    const auto it = std::find_if(holders.begin(), holders.end(),
                                 [&](const Holder& holder) { return holder.owner.id == ownerID; });
    if (it == holders.end())
        return false;
    holders.erase(it);
    return true;
}

} // namespace vl::keystrokes
