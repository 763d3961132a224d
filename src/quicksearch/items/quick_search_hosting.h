#pragma once

// What capability code asks of the Quick Search panel. The capability context hands modules the
// one controller through this face (CapabilityContext::palette).
#include "core/quick_search_tab.h"

#include <QUuid>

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

} // namespace vl::quicksearch
