#include "capabilities/emoji/emoji_tab_results.h"

#include "capabilities/emoji/emoji_items_view.h"
#include "platform/ui/accessibility_announcer.h"
#include "quicksearch/views/quick_search_empty_state.h"
#include "quicksearch/views/quick_search_palette_environment.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vl::emoji {

namespace {

QFont emojiFont(int pixelSize)
{
    QFont font{QString::fromLatin1(EmojiLibrary::fontFamily)};
    font.setPixelSize(pixelSize);
    // The emoji font has no glyph for the emoji presentation selector (U+FE0F): merged with a
    // fallback font, Qt would shape the parts of a joined sequence such as the heart on fire
    // apart, side by side. Unmerged, the whole sequence is shaped in the emoji font, as the
    // library measured it.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QFont textFont(int pixelSize, bool monospaced = false, bool bold = false)
{
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QString shortcode(const Emoji& emoji)
{
    return QLatin1Char(':') + emoji.aliases.value(0) + QLatin1Char(':');
}

QColor secondaryColor(const QPalette& palette)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.55f);
    return color;
}

// One drawn item: the emoji, the glyph shown for it and the id a click reports.
struct Item {
    Emoji emoji;
    QString shown;
    EmojiTabContent::RowID id;
};

// The sections of an empty query as one painted grid: only what lies in the exposed area is
// drawn, however large the catalogue.
class EmojiGrid final : public EmojiItemsView {
public:
    static constexpr int columns = EmojiTabContent::gridColumns;
    static constexpr int spacing = 4;
    static constexpr int sidePadding = 24;
    static constexpr int headerSide = 18;
    static constexpr int headerHeight = 20;
    static constexpr int cellHeight = 52;
    static constexpr int stackSpacing = 6;

    struct Section {
        QString title;
        std::vector<Item> items;
    };

    EmojiGrid(std::vector<Section> sections, int selection, EmojiTabResults::Click click)
        : EmojiItemsView(QStringLiteral("palette.emoji.cell"), selection)
        , m_sections(std::move(sections))
        , m_selection(selection)
        , m_click(std::move(click))
    {
        for (const Section& section : m_sections) {
            for (const Item& item : section.items)
                m_items.push_back(&item);
        }
        setObjectName(QStringLiteral("palette.emoji.grid"));
        setMouseTracking(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layoutFor(width).height; }
    QSize sizeHint() const override { return {640, heightForWidth(640)}; }

    // The area of the cell at a grid index; empty outside the grid.
    QRect cellRect(int index) const
    {
        const Layout layout = layoutFor(width());
        return index >= 0 && index < int(layout.cells.size()) ? layout.cells[std::size_t(index)] : QRect();
    }

    int itemCount() const override { return int(m_items.size()); }
    // A cell reads as its emoji's name.
    QString itemName(int index) const override { return m_items.at(std::size_t(index))->emoji.name; }
    QRect itemRect(int index) const override { return cellRect(index); }
    void pressItem(int index) override
    {
        if (m_click && index >= 0 && index < itemCount())
            m_click(core::QuickSearchClick::click(1, false), m_items[std::size_t(index)]->id);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        setFixedHeight(heightForWidth(width()));
    }

    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Layout layout = layoutFor(width());
        painter.setFont(textFont(11, false, true));
        painter.setPen(secondaryColor(palette()));
        for (std::size_t s = 0; s < m_sections.size(); ++s) {
            if (layout.headers[s].intersects(event->rect()))
                painter.drawText(layout.headers[s], Qt::AlignLeft | Qt::AlignVCenter, m_sections[s].title);
        }
        painter.setFont(emojiFont(30));
        int index = 0;
        for (const Section& section : m_sections) {
            for (const Item& item : section.items) {
                const QRect cell = layout.cells[std::size_t(index)];
                if (cell.intersects(event->rect())) {
                    if (index == m_selection) {
                        QPainterPath path;
                        path.addRoundedRect(QRectF(cell).adjusted(1, 1, -1, -1), 9, 9);
                        QColor fill = palette().color(QPalette::WindowText);
                        fill.setAlphaF(0.08f);
                        painter.fillPath(path, fill);
                        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
                        painter.drawPath(path);
                    }
                    painter.setPen(palette().color(QPalette::WindowText));
                    painter.drawText(cell, Qt::AlignCenter, item.shown);
                }
                ++index;
            }
        }
    }

    void mousePressEvent(QMouseEvent* event) override { report(event, false); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { report(event, true); }

private:
    struct Layout {
        std::vector<QRect> headers;
        std::vector<QRect> cells;
        int height = 0;
    };

    Layout layoutFor(int width) const
    {
        Layout layout;
        const int cellWidth = std::max(10, (width - 2 * sidePadding - (columns - 1) * spacing) / columns);
        int y = 0;
        for (std::size_t s = 0; s < m_sections.size(); ++s) {
            if (s > 0)
                y += stackSpacing + 8;
            layout.headers.emplace_back(headerSide, y, std::max(0, width - 2 * headerSide), headerHeight);
            y += headerHeight + stackSpacing;
            const int count = int(m_sections[s].items.size());
            for (int i = 0; i < count; ++i) {
                const int row = i / columns;
                const int column = i % columns;
                layout.cells.emplace_back(sidePadding + column * (cellWidth + spacing), y + row * (cellHeight + spacing),
                                          cellWidth, cellHeight);
            }
            const int rows = (count + columns - 1) / columns;
            y += rows * cellHeight + std::max(0, rows - 1) * spacing;
        }
        layout.height = y + 8;
        return layout;
    }

    void report(QMouseEvent* event, bool isDouble)
    {
        const Layout layout = layoutFor(width());
        int index = 0;
        for (const Section& section : m_sections) {
            for (const Item& item : section.items) {
                if (layout.cells[std::size_t(index)].contains(event->position().toPoint())) {
                    const bool command = event->modifiers().testFlag(Qt::ControlModifier);
                    if (m_click)
                        m_click(isDouble ? core::QuickSearchClick::doubleClick(command)
                                         : core::QuickSearchClick::click(1, command),
                                item.id);
                    return;
                }
                ++index;
            }
        }
    }

    std::vector<Section> m_sections;
    std::vector<const Item*> m_items;
    int m_selection;
    EmojiTabResults::Click m_click;
};

// The search results as painted rows: the emoji in its well, the name, the shortcode.
class EmojiList final : public EmojiItemsView {
public:
    static constexpr int rowHeight = 44;

    EmojiList(std::vector<Item> items, int selection, EmojiTabResults::Click click)
        : EmojiItemsView(QStringLiteral("palette.emoji.row"), selection)
        , m_items(std::move(items))
        , m_selection(selection)
        , m_click(std::move(click))
    {
        setObjectName(QStringLiteral("palette.emoji.list"));
        setFixedHeight(int(m_items.size()) * rowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QRect rowRect(int index) const { return QRect(0, index * rowHeight, width(), rowHeight); }

    int itemCount() const override { return int(m_items.size()); }
    // A row reads as its texts together: the name and the shortcode.
    QString itemName(int index) const override
    {
        const Emoji& emoji = m_items.at(std::size_t(index)).emoji;
        return emoji.name + QLatin1Char(' ') + shortcode(emoji);
    }
    QRect itemRect(int index) const override
    {
        return index >= 0 && index < itemCount() ? rowRect(index) : QRect();
    }
    void pressItem(int index) override
    {
        if (m_click && index >= 0 && index < itemCount())
            m_click(core::QuickSearchClick::click(1, false), m_items[std::size_t(index)].id);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < int(m_items.size()); ++i) {
            const QRect row = rowRect(i);
            if (!row.intersects(event->rect()))
                continue;
            const Item& item = m_items[std::size_t(i)];
            if (i == m_selection) {
                QPainterPath path;
                path.addRoundedRect(QRectF(row).adjusted(8, 2, -8, -2), 8, 8);
                QColor fill = palette().color(QPalette::Highlight);
                fill.setAlphaF(0.22f);
                painter.fillPath(path, fill);
            }
            const QRect well(row.left() + 18, row.top() + 6, 32, 32);
            painter.setFont(emojiFont(24));
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(well, Qt::AlignCenter, item.shown);
            const QString code = shortcode(item.emoji);
            painter.setFont(textFont(12, true));
            const int codeWidth = painter.fontMetrics().horizontalAdvance(code);
            const QRect codeRect(row.right() - 18 - codeWidth, row.top(), codeWidth, row.height());
            painter.setPen(secondaryColor(palette()));
            painter.drawText(codeRect, Qt::AlignVCenter | Qt::AlignRight, code);
            painter.setFont(textFont(15));
            painter.setPen(palette().color(QPalette::WindowText));
            const QRect nameRect(well.right() + 12, row.top(), std::max(0, codeRect.left() - 12 - well.right() - 12),
                                 row.height());
            painter.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                             painter.fontMetrics().elidedText(item.emoji.name, Qt::ElideRight, nameRect.width()));
        }
    }

    void mousePressEvent(QMouseEvent* event) override { report(event, false); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { report(event, true); }

private:
    void report(QMouseEvent* event, bool isDouble)
    {
        const int index = int(event->position().y()) / rowHeight;
        if (index < 0 || index >= int(m_items.size()) || !m_click)
            return;
        const bool command = event->modifiers().testFlag(Qt::ControlModifier);
        m_click(isDouble ? core::QuickSearchClick::doubleClick(command) : core::QuickSearchClick::click(1, command),
                m_items[std::size_t(index)].id);
    }

    std::vector<Item> m_items;
    int m_selection;
    EmojiTabResults::Click m_click;
};

QWidget* emptyState(const QString& title)
{
    return new quicksearch::QuickSearchEmptyState(title, QStringLiteral("face.smiling"));
}

QScrollArea* scrollArea(QWidget* content)
{
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setWidget(content);
    return area;
}

} // namespace

EmojiTabResults::EmojiTabResults(EmojiTabContent& content, QString query, int selection, Click click, QWidget* parent)
    : QWidget(parent), m_content(content), m_query(std::move(query)), m_selection(selection), m_click(std::move(click))
{
    setObjectName(QStringLiteral("palette.emoji.results"));
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
    // The library arriving (or failing) changes what the tab shows.
    connect(&content, &EmojiTabContent::libraryChanged, this, &EmojiTabResults::rebuild);
    connect(&content, &EmojiTabContent::loadFailedChanged, this, &EmojiTabResults::rebuild);
    rebuild();
}

void EmojiTabResults::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The panel has placed the view by now, so its environment says whether the selection moved
    // by the keyboard (revealed) or under the pointer.
    if (!m_announcement.isEmpty() && quicksearch::QuickSearchPaletteEnvironment::revealsSelection(this))
        platform::announceForAccessibility(m_announcement, platform::AnnouncementPriority::medium);
    m_announcement.clear();
}

QString EmojiTabResults::shownGlyph(const Emoji& emoji) const
{
    return emoji.glyphWithTone(m_content.skinToneIndex());
}

void EmojiTabResults::rebuild()
{
    while (QLayoutItem* item = layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* box = static_cast<QVBoxLayout*>(layout());
    m_announcement.clear();
    if (!m_content.isEnabled()) {
        m_shows = Shows::turnedOff;
        box->addWidget(emptyState(turnedOffTitle()));
        return;
    }
    if (m_content.loadFailed()) {
        m_shows = Shows::failed;
        box->addWidget(emptyState(failedTitle()));
        return;
    }
    if (!m_content.library()) {
        m_shows = Shows::loading;
        auto* progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("palette.emoji.loading"));
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(120, 8);
        box->addWidget(progress, 0, Qt::AlignCenter);
        return;
    }
    if (m_query.trimmed().isEmpty()) {
        m_shows = Shows::sections;
        const bool selectionChanged = m_content.noteShownGridSelection(m_selection);
        std::vector<EmojiGrid::Section> sections;
        std::optional<Emoji> selected;
        int index = 0;
        for (const EmojiTabContent::Section& section : m_content.sections()) {
            EmojiGrid::Section drawn{section.title, {}};
            for (const Emoji& emoji : section.emoji) {
                if (index == m_selection)
                    selected = emoji;
                drawn.items.push_back(Item{emoji, shownGlyph(emoji), {section.title, emoji.glyph}});
                ++index;
            }
            sections.push_back(std::move(drawn));
        }
        // The selected emoji's name line, kept at its full height when nothing is selected.
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("palette.emoji.selectedName"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(18, 10, 18, 6);
        row->setSpacing(8);
        line->setFixedHeight(30 + 16);
        if (selected) {
            auto* glyph = new QLabel(shownGlyph(*selected));
            glyph->setFont(emojiFont(18));
            auto* name = new QLabel(selected->name);
            name->setFont(textFont(13));
            auto* code = new QLabel(shortcode(*selected));
            code->setFont(textFont(12, true));
            QPalette secondary = code->palette();
            secondary.setColor(QPalette::WindowText, secondaryColor(secondary));
            code->setPalette(secondary);
            row->addWidget(glyph);
            row->addWidget(name);
            row->addWidget(code);
            line->setAccessibleName(selected->name + QLatin1Char(' ') + shortcode(*selected));
            if (selectionChanged)
                m_announcement = selected->name;
        }
        row->addStretch(1);
        box->addWidget(line);
        auto* grid = new EmojiGrid(std::move(sections), m_selection, m_click);
        auto* area = scrollArea(grid);
        area->setObjectName(QStringLiteral("palette.emoji.scroll"));
        box->addWidget(area, 1);
        // Keeps the selected cell in view once the grid has its width.
        if (m_selection >= 0 && m_selection < index) {
            QMetaObject::invokeMethod(
                area,
                [area, grid, selection = m_selection] {
                    const QRect cell = grid->cellRect(selection);
                    area->ensureVisible(cell.center().x(), cell.center().y(), 0, cell.height() / 2 + 30);
                },
                Qt::QueuedConnection);
        }
        return;
    }
    m_content.noteShownGridSelection(std::nullopt);
    const std::vector<Emoji> found = m_content.results(m_query);
    if (found.empty()) {
        m_shows = Shows::noMatch;
        box->addWidget(emptyState(noMatchTitle()));
        return;
    }
    m_shows = Shows::results;
    std::vector<Item> items;
    for (const Emoji& emoji : found)
        items.push_back(Item{emoji, shownGlyph(emoji), {std::nullopt, emoji.glyph}});
    const int count = int(items.size());
    auto* list = new EmojiList(std::move(items), m_selection, m_click);
    auto* area = scrollArea(list);
    area->setObjectName(QStringLiteral("palette.emoji.scroll"));
    box->addWidget(area, 1);
    if (m_selection >= 0 && m_selection < count) {
        QMetaObject::invokeMethod(
            area,
            [area, list, selection = m_selection] {
                const QRect row = list->rowRect(selection);
                area->ensureVisible(row.center().x(), row.center().y(), 0, row.height());
            },
            Qt::QueuedConnection);
    }
}

} // namespace vl::emoji
