#include "quicksearch/views/quick_search_action_flow.h"

#include <QWidget>

#include <limits>

namespace vl::quicksearch {

namespace {

struct Line {
    size_t first = 0;
    size_t last = 0;
    qint64 width = 0;
    int height = 0;
};

std::vector<Line> breakIntoLines(const std::vector<QSize>& children, qint64 available, int spacing)
{
    std::vector<Line> lines;
    for (size_t i = 0; i < children.size(); ++i) {
        const QSize child = children[i];
        if (!lines.empty() && lines.back().width + spacing + child.width() <= available) {
            Line& line = lines.back();
            line.width += spacing + child.width();
            line.height = std::max(line.height, child.height());
            line.last = i;
        } else {
            lines.push_back({i, i, child.width(), child.height()});
        }
    }
    return lines;
}

} // namespace

QuickSearchActionFlow::QuickSearchActionFlow(int spacing, QWidget* parent)
    : QLayout(parent)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

QuickSearchActionFlow::~QuickSearchActionFlow()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

QSize QuickSearchActionFlow::sizeThatFits(const std::vector<QSize>& children, std::optional<int> proposedWidth,
                                          int spacing)
{
    const qint64 available = proposedWidth ? *proposedWidth : std::numeric_limits<qint64>::max() / 4;
    const auto lines = breakIntoLines(children, available, spacing);
    qint64 widest = 0;
    int height = 0;
    for (const Line& line : lines) {
        widest = std::max(widest, line.width);
        height += line.height;
    }
    if (!lines.empty())
        height += spacing * int(lines.size() - 1);
    return {proposedWidth ? *proposedWidth : int(widest), height};
}

std::vector<QRect> QuickSearchActionFlow::place(const std::vector<QSize>& children, const QRect& bounds, int spacing)
{
    std::vector<QRect> frames(children.size());
    const auto lines = breakIntoLines(children, bounds.width(), spacing);
    int y = bounds.top();
    for (const Line& line : lines) {
        int x = bounds.left();
        for (size_t i = line.first; i <= line.last; ++i) {
            const QSize child = children[i];
            if (i + 1 == children.size())
                x = std::max(x, bounds.left() + bounds.width() - child.width());
            frames[i] = QRect(QPoint(x, y + (line.height - child.height()) / 2), child);
            x += child.width() + spacing;
        }
        y += line.height + spacing;
    }
    return frames;
}

void QuickSearchActionFlow::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* QuickSearchActionFlow::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* QuickSearchActionFlow::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

std::vector<QSize> QuickSearchActionFlow::childSizes() const
{
    std::vector<QSize> sizes;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            sizes.push_back(item->sizeHint());
    }
    return sizes;
}

QSize QuickSearchActionFlow::sizeHint() const
{
    return sizeThatFits(childSizes(), std::nullopt, m_spacing);
}

QSize QuickSearchActionFlow::minimumSize() const
{
    // As narrow as the widest child; the height follows the width through heightForWidth.
    QSize least;
    for (const QSize& size : childSizes())
        least = least.expandedTo(size);
    return least;
}

int QuickSearchActionFlow::heightForWidth(int width) const
{
    return sizeThatFits(childSizes(), width, m_spacing).height();
}

void QuickSearchActionFlow::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    std::vector<QLayoutItem*> shown;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            shown.push_back(item);
    }
    const auto frames = place(childSizes(), rect, m_spacing);
    for (size_t i = 0; i < shown.size(); ++i)
        shown[i]->setGeometry(frames[i]);
}

} // namespace vl::quicksearch
