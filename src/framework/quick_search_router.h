#pragma once

// Shows the Quick Search panel from places that exist before the panel does (a reopen of the
// application). The lifecycle installs the opener at launch; callers run it when it is set.
//
// Main thread only.
#include <functional>

namespace vl::app {

struct QuickSearchRouter {
    std::function<void()> opener;

    // The shared instance, existing from first use for the rest of the process.
    static QuickSearchRouter& shared()
    {
        static QuickSearchRouter* const instance = new QuickSearchRouter();
        return *instance;
    }

    // Runs the opener; false when none is installed yet.
    bool open() const
    {
        if (!opener)
            return false;
        opener();
        return true;
    }
};

} // namespace vl::app
