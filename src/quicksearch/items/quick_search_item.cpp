#include "quicksearch/items/quick_search_item.h"

namespace vl::quicksearch {

std::vector<core::QuickSearchKeyAction> QuickSearchItem::keyActions() const
{
    switch (kind()) {
    case Kind::snippet:
    case Kind::emoji: return {core::QuickSearchKeyAction::paste(QStringLiteral("Paste"))};
    case Kind::command:
    case Kind::result: return core::QuickSearchTab::search().secondaryActions();
    }
    return {};
}

} // namespace vl::quicksearch
