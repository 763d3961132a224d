#pragma once

// The set-up content a capability module supplies for its plugin's onboarding page: how to try
// the plugin, what the try produced, its shortcuts, what it will ask for later, notes, and a
// change to the system it made (listed on the closing page). A module may supply none.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace vl::onboarding {

struct FirstLaunchGuide {
    struct Shortcut {
        QString title; // what the shortcut does
        QString keys;  // the keys as displayed, e.g. "Super+Shift+V"

        friend bool operator==(const Shortcut&, const Shortcut&) = default;
    };

    struct Change {
        QString title;  // what changed
        QString detail; // how to undo it
        // The closing page offers to open the keyboard-shortcut settings for it.
        bool opensKeyboardShortcuts = false;

        friend bool operator==(const Change&, const Change&) = default;
    };

    // The try row's instruction.
    QString tryHint;
    // The "Try It" button's action (main thread); no button without one.
    std::function<void()> tryIt;
    // What the user's try produced, asked whenever the page is drawn; none shows nothing.
    std::function<std::optional<QString>()> result;
    // The shortcut rows; none derives them from the plugin's bound shortcuts.
    std::optional<std::vector<Shortcut>> shortcuts;
    // The first note: what the plugin will ask for later.
    std::optional<QString> later;
    QStringList notes;
    std::optional<Change> change;
};

size_t qHash(const FirstLaunchGuide::Shortcut& shortcut, size_t seed = 0);
size_t qHash(const FirstLaunchGuide::Change& change, size_t seed = 0);

} // namespace vl::onboarding
