#pragma once

// What capability code asks of the Quick Search panel. The capability context hands modules the
// one controller through this face (CapabilityContext::palette).
#include "core/quick_search_tab.h"

#include <QUuid>

#include <functional>
#include <optional>

namespace vl::quicksearch {

class QuickSearchHosting {
public:
    virtual ~QuickSearchHosting() = default;
    // Shows the panel on the tab.
    virtual void open(const core::QuickSearchTab& tab) = 0;
    // Shows the panel on the tab, or closes it when it already shows that tab.
    virtual void toggle(const core::QuickSearchTab& tab) = 0;
    virtual bool isShowing(const core::QuickSearchTab& tab) const = 0;
    // Closes the panel when it shows the tab (a module whose capability was turned off).
    virtual void closeIfShowing(const core::QuickSearchTab& tab) = 0;
    virtual void close() = 0;
    // Takes or releases an open hold: while one is held, the panel stays open when another
    // window of this application takes the keyboard.
    virtual void setHold(bool isHeld, const QUuid& id) = 0;
};

// What a capability does with its own tab of the panel, each action bound to the tab.
struct QuickSearchTabActions {
    std::function<void()> open;
    std::function<void()> toggle;
    std::function<void()> closeIfShowing;
    std::function<bool()> isShowing;
    // Closes the panel, whichever tab it shows.
    std::function<void()> close;

    // The actions on `palette`'s panel; none without one (the context of a program without a panel).
    static std::optional<QuickSearchTabActions> on(QuickSearchHosting* palette, const core::QuickSearchTab& tab)
    {
        if (!palette)
            return std::nullopt;
        return QuickSearchTabActions{
            [palette, tab] { palette->open(tab); },
            [palette, tab] { palette->toggle(tab); },
            [palette, tab] { palette->closeIfShowing(tab); },
            [palette, tab] { return palette->isShowing(tab); },
            [palette] { palette->close(); },
        };
    }
};

} // namespace vl::quicksearch
