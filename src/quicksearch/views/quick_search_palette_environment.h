#pragma once

// What the views inside the panel reach of the panel around them: whether a selection change
// scrolls the list, and the panel's controller for hover and open holds, held weakly. The root
// view installs one environment; views find the nearest one up their parents, and outside a panel
// they get the defaults, with which hover and holds do nothing.
#include "core/quick_search_key_action.h"
#include "quicksearch/views/quick_search_layout_probe.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

class QWidget;

namespace vl::quicksearch {

// The controller's side, as the views use it.
class QuickSearchPaletteLink {
public:
    virtual ~QuickSearchPaletteLink() = default;
    // The pointer is over the row.
    virtual void hoverRow(int row) = 0;
    // A view asks the panel to stay open (or lets go) while it works.
    virtual void setHold(bool isHeld, const QUuid& id) = 0;
    // The query opens the "/" filter menu.
    virtual bool offersFilters() const = 0;
    // What a click does on the current tab.
    virtual core::QuickSearchClickAction currentClickAction() const = 0;
};

// A weak reference to the controller: equal when both are gone or both name the same one.
struct QuickSearchPaletteReference {
    QPointer<QObject> palette;

    QuickSearchPaletteLink* link() const { return dynamic_cast<QuickSearchPaletteLink*>(palette.data()); }
    friend bool operator==(const QuickSearchPaletteReference& a, const QuickSearchPaletteReference& b)
    {
        return a.palette.data() == b.palette.data();
    }
};

struct QuickSearchHover : QuickSearchPaletteReference {
    // Reports the hovered row to the controller, when there still is one.
    void hoverRow(int row) const
    {
        if (auto* target = link())
            target->hoverRow(row);
    }
};

struct QuickSearchHold : QuickSearchPaletteReference {
    void setHold(bool isHeld, const QUuid& id) const
    {
        if (auto* target = link())
            target->setHold(isHeld, id);
    }
};

class QuickSearchPaletteEnvironment final : public QObject {
    Q_OBJECT
public:
    // Installs an environment on the widget (replacing one it had) and returns it.
    static QuickSearchPaletteEnvironment* install(QWidget& widget);
    // The nearest environment up the widget's parents; none outside a panel.
    static const QuickSearchPaletteEnvironment* find(const QWidget* widget);

    // The values as a view sees them: the nearest environment's, else the defaults.
    static bool revealsSelection(const QWidget* widget);
    static QuickSearchHover hover(const QWidget* widget);
    static QuickSearchHold hold(const QWidget* widget);
    static QuickSearchLayoutProbe* layoutProbe(const QWidget* widget);

    // Whether the list scrolls to reveal a changed selection; false while the pointer chose it.
    bool paletteRevealsSelection = true;
    QuickSearchHover paletteHover;
    QuickSearchHold holdCommandPaletteOpen;
    // None: nothing is recorded and the views are laid out as ever.
    QuickSearchLayoutProbe* paletteLayoutProbe = nullptr;

private:
    explicit QuickSearchPaletteEnvironment(QObject* parent)
        : QObject(parent)
    {
    }
};

} // namespace vl::quicksearch
