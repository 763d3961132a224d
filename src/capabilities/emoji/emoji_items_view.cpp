#include "capabilities/emoji/emoji_items_view.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

namespace vl::emoji {

namespace {

class ItemAccessible final : public QAccessibleObject, public QAccessibleActionInterface {
public:
    explicit ItemAccessible(EmojiItemElement* element)
        : QAccessibleObject(element), m_element(element)
    {
    }

    bool isValid() const override { return m_element && m_element->view(); }
    QWindow* window() const override
    {
        auto* view = this->view();
        return view && view->window() ? view->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return view() ? QAccessible::queryAccessibleInterface(view()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && view())
            return view()->itemName(m_element->index());
        return {};
    }

    QRect rect() const override
    {
        auto* view = this->view();
        if (!view)
            return {};
        const QRect area = view->itemRect(m_element->index());
        return QRect(view->mapToGlobal(area.topLeft()), area.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        auto* view = this->view();
        if (!view) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        if (view->isSelected(m_element->index())) {
            state.selected = true;
            state.focused = true;
        }
        if (!view->isVisible() || !view->visibleRegion().intersects(view->itemRect(m_element->index())))
            state.offscreen = true;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return QAccessibleObject::interface_cast(type);
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && view())
            view()->pressItem(m_element->index());
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    EmojiItemsView* view() const { return m_element ? m_element->view() : nullptr; }

    QPointer<EmojiItemElement> m_element;
};

class ViewAccessible final : public QAccessibleWidget {
public:
    explicit ViewAccessible(EmojiItemsView* view)
        : QAccessibleWidget(view, QAccessible::List)
    {
    }

    int childCount() const override { return view()->itemCount(); }
    QAccessibleInterface* child(int index) const override
    {
        EmojiItemElement* element = view()->element(index);
        return element ? QAccessible::queryAccessibleInterface(element) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* element = child ? qobject_cast<const EmojiItemElement*>(child->object()) : nullptr;
        return element && element->view() == view() ? element->index() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        return child(view()->itemAt(view()->mapFromGlobal(QPoint(x, y))));
    }

private:
    EmojiItemsView* view() const { return static_cast<EmojiItemsView*>(widget()); }
};

QAccessibleInterface* itemsAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(EmojiItemElement::staticMetaObject.className()))
        return new ItemAccessible(static_cast<EmojiItemElement*>(object));
    if (className == QLatin1String(EmojiItemsView::staticMetaObject.className())) {
        if (auto* view = qobject_cast<EmojiItemsView*>(object))
            return new ViewAccessible(view);
    }
    return nullptr;
}

} // namespace

EmojiItemElement::EmojiItemElement(EmojiItemsView& view, int index)
    : QObject(&view), m_index(index)
{
}

EmojiItemsView* EmojiItemElement::view() const
{
    return static_cast<EmojiItemsView*>(parent());
}

EmojiItemsView::EmojiItemsView(QString itemIdentifier, int selection, QWidget* parent)
    : QWidget(parent), m_itemIdentifier(std::move(itemIdentifier)), m_selection(selection)
{
    static const bool installed = [] {
        QAccessible::installFactory(&itemsAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

int EmojiItemsView::itemAt(const QPoint& point) const
{
    const int count = itemCount();
    for (int i = 0; i < count; ++i) {
        if (itemRect(i).contains(point))
            return i;
    }
    return -1;
}

EmojiItemElement* EmojiItemsView::element(int index)
{
    if (index < 0 || index >= itemCount())
        return nullptr;
    if (m_elements.size() < std::size_t(itemCount()))
        m_elements.resize(std::size_t(itemCount()), nullptr);
    auto& element = m_elements[std::size_t(index)];
    if (!element) {
        element = new EmojiItemElement(*this, index);
        element->setObjectName(m_itemIdentifier);
    }
    return element;
}

} // namespace vl::emoji
