#pragma once

// A painted view of emoji cells or rows (the grid of the empty query, the list of a search).
// The items are drawn, not widgets, so the view hands assistive technology one element per item:
// a child of the view whose name is the item's label, whose identifier (object name) is the
// item kind's, which is selected when the item is, and whose press action clicks the item.
// Elements are made when an assistive technology first asks for them.
//
// Main thread only.
#include <QObject>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

namespace vl::emoji {

class EmojiItemsView;

// The stand-in object of one painted item.
class EmojiItemElement final : public QObject {
    Q_OBJECT
public:
    EmojiItemElement(EmojiItemsView& view, int index);

    EmojiItemsView* view() const;
    int index() const { return m_index; }

private:
    int m_index;
};

class EmojiItemsView : public QWidget {
    Q_OBJECT
public:
    // `itemIdentifier` is the accessibility identifier of every item ("palette.emoji.cell").
    EmojiItemsView(QString itemIdentifier, int selection, QWidget* parent = nullptr);

    virtual int itemCount() const = 0;
    // What assistive technology reads for the item.
    virtual QString itemName(int index) const = 0;
    // The item's area in the view; empty outside the items.
    virtual QRect itemRect(int index) const = 0;
    // A click on the item, as the pointer would give it.
    virtual void pressItem(int index) = 0;

    int selection() const { return m_selection; }
    bool isSelected(int index) const { return index == m_selection && index >= 0 && index < itemCount(); }
    // The item under a point of the view; -1 when none.
    int itemAt(const QPoint& point) const;
    // The element of an item, made on first use; none outside the items.
    EmojiItemElement* element(int index);

private:
    QString m_itemIdentifier;
    int m_selection;
    std::vector<EmojiItemElement*> m_elements;
};

} // namespace vl::emoji
