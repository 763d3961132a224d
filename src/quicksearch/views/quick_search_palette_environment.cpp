#include "quicksearch/views/quick_search_palette_environment.h"

#include <QWidget>

namespace vl::quicksearch {

QuickSearchPaletteEnvironment* QuickSearchPaletteEnvironment::install(QWidget& widget)
{
    delete widget.findChild<QuickSearchPaletteEnvironment*>(QString(), Qt::FindDirectChildrenOnly);
    return new QuickSearchPaletteEnvironment(&widget);
}

const QuickSearchPaletteEnvironment* QuickSearchPaletteEnvironment::find(const QWidget* widget)
{
    for (const QWidget* current = widget; current; current = current->parentWidget()) {
        if (auto* environment =
                current->findChild<QuickSearchPaletteEnvironment*>(QString(), Qt::FindDirectChildrenOnly))
            return environment;
    }
    return nullptr;
}

bool QuickSearchPaletteEnvironment::revealsSelection(const QWidget* widget)
{
    const auto* environment = find(widget);
    return environment ? environment->paletteRevealsSelection : true;
}

QuickSearchHover QuickSearchPaletteEnvironment::hover(const QWidget* widget)
{
    const auto* environment = find(widget);
    return environment ? environment->paletteHover : QuickSearchHover{};
}

QuickSearchHold QuickSearchPaletteEnvironment::hold(const QWidget* widget)
{
    const auto* environment = find(widget);
    return environment ? environment->holdCommandPaletteOpen : QuickSearchHold{};
}

QuickSearchLayoutProbe* QuickSearchPaletteEnvironment::layoutProbe(const QWidget* widget)
{
    const auto* environment = find(widget);
    return environment ? environment->paletteLayoutProbe : nullptr;
}

} // namespace vl::quicksearch
