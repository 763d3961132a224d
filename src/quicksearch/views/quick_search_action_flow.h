#pragma once

// Lays buttons out left to right and wraps them into lines, `spacing` apart both within a line and
// between lines; each child at its ideal size, centred in its line; the very last child sits flush
// with the right edge unless that would overlap the one before it.
#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

namespace vl::quicksearch {

class QuickSearchActionFlow final : public QLayout {
    Q_OBJECT
public:
    explicit QuickSearchActionFlow(int spacing, QWidget* parent = nullptr);
    ~QuickSearchActionFlow() override;

    // The two steps over children's ideal sizes: the size for a proposed width (none: unbounded),
    // and where each child goes in the bounds.
    static QSize sizeThatFits(const std::vector<QSize>& children, std::optional<int> proposedWidth, int spacing);
    static std::vector<QRect> place(const std::vector<QSize>& children, const QRect& bounds, int spacing);

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    std::vector<QSize> childSizes() const;

    QList<QLayoutItem*> m_items;
    int m_spacing;
};

} // namespace vl::quicksearch
