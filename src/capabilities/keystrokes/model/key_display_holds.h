#pragma once

// The owners holding the keystroke display, each with its own configuration, in the order they
// first held it, and the rule that merges them into the one configuration the engine draws with.
// Plain values; the changing operations say whether anything changed, so that the owner asks the
// engine to apply the holds only then.
#include "capabilities/keystrokes/model/key_display_configuration.h"
#include "capabilities/keystrokes/model/key_display_owner.h"

#include <optional>
#include <vector>

namespace vl::keystrokes {

struct KeyDisplayHolds {
    struct Holder {
        KeyDisplayOwner owner;
        KeyDisplayConfiguration configuration;
        // The owner needs the overlay windows on its displays even while nothing is drawn (a
        // recording holds this way).
        bool keepsWindowsOnScreen = false;
        // A hidden holder takes no part in the effective configuration and does not count as showing.
        bool isHidden = false;

        friend bool operator==(const Holder&, const Holder&) = default;
    };

    std::vector<Holder> holders;

    // The holders that are not hidden, in list order.
    std::vector<Holder> visibleHolders() const;
    // Whether any visible holder keeps windows on screen.
    bool keepsWindowsOnScreen() const;
    // The owner's isHidden; false when it holds nothing.
    bool isHidden(const QString& ownerID) const;
    // The merge of the visible holders; none when no holder is visible.
    //  - style, position, namesActions, size and linger: the last visible holder's;
    //  - keys: shortcutsOnly when any visible holder asks for it (typing shows only when all allow it);
    //  - showsClicks, displays and anchor: together from the last visible holder that keeps windows
    //    on screen; without one, showsClicks is the last visible holder's, and displays and anchor
    //    are each the last present value searched from the end.
    std::optional<KeyDisplayConfiguration> effectiveConfiguration() const;

    // Adds the owner at the end, or updates its holder in place (keeping its place and its
    // isHidden, which only setHidden changes). False when the owner held already with the same
    // configuration and keepsWindowsOnScreen.
    bool hold(const KeyDisplayOwner& owner, const KeyDisplayConfiguration& configuration, bool keepsWindowsOnScreen,
              bool isHidden = false);
    // Sets isHidden on every holder; false when none differed.
    bool setHidden(bool hidden);
    // Removes the owner's holder; false when it held nothing.
    bool release(const QString& ownerID);

    friend bool operator==(const KeyDisplayHolds&, const KeyDisplayHolds&) = default;
};

} // namespace vl::keystrokes
