#include "capabilities/snippets/tab/snippet_tab_results.h"

#include "capabilities/snippets/search/snippet_search.h"
#include "platform/ui/system_symbol.h"
#include "quicksearch/views/quick_search_empty_state.h"
#include "quicksearch/views/quick_search_keycaps.h"
#include "quicksearch/views/quick_search_list_header.h"
#include "quicksearch/views/quick_search_pill_button_style.h"
#include "quicksearch/views/quick_search_row.h"
#include "quicksearch/views/quick_search_row_list.h"
#include "quicksearch/views/quick_search_style.h"

#include <QAction>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl::snippets {

using quicksearch::QuickSearchRowPainter;
using quicksearch::QuickSearchStyle;

namespace {

// A pill button of the panel with a symbol, an accessibility identifier and an action.
QPushButton* pillButton(const QString& title, const QString& symbol, quicksearch::QuickSearchPillButtonStyle::Size size,
                        const QString& identifier, const std::function<void()>& action)
{
    auto* button = new QPushButton(title);
    button->setObjectName(identifier);
    button->setAccessibleName(title);
    button->setProperty("systemImage", symbol);
    button->setFocusPolicy(Qt::NoFocus);
    quicksearch::QuickSearchPillButtonStyle{size, true, false}.apply(*button);
    QObject::connect(button, &QPushButton::clicked, button, [action] {
        if (action)
            action();
    });
    return button;
}

// A label in the secondary colour, recoloured with the palette.
class SecondaryLabel final : public QLabel {
public:
    SecondaryLabel(const QString& text, int size, QWidget* parent = nullptr)
        : QLabel(text, parent)
    {
        setFont(QuickSearchStyle::font(size));
        recolor();
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            recolor();
    }

private:
    void recolor()
    {
        QPalette shown = palette();
        const QColor colour = QuickSearchStyle::secondary(shown);
        if (shown.color(QPalette::WindowText) == colour)
            return;
        shown.setColor(QPalette::WindowText, colour);
        setPalette(shown);
    }
};

// A symbol drawn in the secondary colour.
class SymbolView final : public QWidget {
public:
    SymbolView(QString symbol, int size, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        platform::SystemSymbol::paint(painter, QRectF(rect()), m_symbol, QuickSearchStyle::secondary(palette()));
    }

private:
    QString m_symbol;
};

// The whole area with nothing to list and something to do about it: a large symbol, a title, a
// description and the actions under them, centred in all the room there is.
QWidget* unavailableView(const QString& identifier, const QString& symbol, const QString& title,
                         const QString& description, QWidget* actions)
{
    auto* view = new QWidget;
    view->setObjectName(identifier);
    view->setAccessibleName(title);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new SymbolView(symbol, 44), 0, Qt::AlignHCenter);
    column->addSpacing(14);
    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("title"));
    heading->setFont(QuickSearchStyle::font(22, QFont::Bold));
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    column->addWidget(heading);
    column->addSpacing(6);
    auto* explanation = new SecondaryLabel(description, 13);
    explanation->setObjectName(QStringLiteral("description"));
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    column->addSpacing(16);
    column->addWidget(actions, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

// Paints a snippet's row: the quote symbol in the well; the name over the preview; the keyword
// chip at the trailing end, 14 from the texts.
class SnippetRowDelegate final : public quicksearch::QuickSearchRowDelegate {
public:
    SnippetRowDelegate(quicksearch::QuickSearchRowList& list, std::vector<Snippet> snippets)
        : QuickSearchRowDelegate(list)
        , m_snippets(std::move(snippets))
    {
    }

protected:
    void paintRow(QPainter& painter, const QRect& row, const QModelIndex& index, const QPalette& palette) const override
    {
        if (index.row() < 0 || index.row() >= int(m_snippets.size()))
            return;
        const Snippet& snippet = m_snippets[std::size_t(index.row())];
        QuickSearchRowPainter::paintWell(painter, QuickSearchRowPainter::wellRect(row),
                                         quicksearch::QuickSearchRowWell::symbol(QStringLiteral("text.quote")), palette);
        const QRect content = QuickSearchRowPainter::contentRect(row);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        int right = content.right() + 1;
        if (snippet.keyword && !snippet.keyword->isEmpty()) {
            constexpr int chipFont = 12;
            const QSize natural = SnippetKeywordChip::naturalSize(*snippet.keyword, chipFont);
            // The chip yields to the texts no further than its minimum; never wider than 360.
            const int width = std::min({natural.width(), SnippetTabResults::chipMaximumWidth,
                                        std::max(0, content.width() / 2)});
            const QRectF chip(right - width, content.center().y() - natural.height() / 2.0 + 0.5, width,
                              natural.height());
            SnippetKeywordChip::paint(painter, chip, *snippet.keyword, chipFont, palette);
            right -= width + 14;
        }
        const int textWidth = std::max(0, right - content.left());
        const QFont nameFont = QuickSearchStyle::font(15);
        const QFont previewFont = QuickSearchStyle::font(13);
        const QFontMetrics nameMetrics(nameFont);
        const QFontMetrics previewMetrics(previewFont);
        const int total = nameMetrics.height() + 3 + previewMetrics.height();
        const int top = content.top() + (content.height() - total) / 2;
        painter.setFont(nameFont);
        painter.setPen(QuickSearchStyle::primary(palette));
        painter.drawText(QRect(content.left(), top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         nameMetrics.elidedText(snippet.name, Qt::ElideRight, textWidth));
        const QRect preview(content.left(), top + nameMetrics.height() + 3, textWidth, previewMetrics.height());
        int x = preview.left();
        const QColor secondary = QuickSearchStyle::secondary(palette);
        if (snippet.isSensitive) {
            const int lock = std::max(9, previewMetrics.height() - 5);
            platform::SystemSymbol::paint(painter,
                                          QRectF(x, preview.center().y() - lock / 2.0 + 0.5, lock, lock),
                                          QStringLiteral("lock.fill"), secondary);
            x += lock + 5;
        }
        painter.setFont(previewFont);
        painter.setPen(secondary);
        const int previewWidth = std::max(0, preview.right() + 1 - x);
        painter.drawText(QRect(x, preview.top(), previewWidth, preview.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         previewMetrics.elidedText(SnippetTabResults::previewText(snippet), Qt::ElideRight,
                                                   previewWidth));
        painter.restore();
    }

private:
    std::vector<Snippet> m_snippets;
};

} // namespace

// ---- the keyword chip ----------------------------------------------------------------------------------

SnippetKeywordChip::SnippetKeywordChip(QString keyword, int fontSize, QWidget* parent)
    : QWidget(parent)
    , m_keyword(std::move(keyword))
    , m_fontSize(fontSize)
{
    setObjectName(QStringLiteral("snippetKeywordChip"));
    setToolTip(QStringLiteral("Keyword"));
    setAccessibleName(QStringLiteral("Keyword ") + m_keyword);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QFont SnippetKeywordChip::font(int fontSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(fontSize);
    font.setWeight(QFont::Medium);
    return font;
}

QSize SnippetKeywordChip::naturalSize(const QString& keyword, int fontSize)
{
    const QFontMetrics metrics(font(fontSize));
    // One pixel of slack, so that a rounded-down advance never elides a keyword that fits.
    return {metrics.horizontalAdvance(keyword) + 13, std::max(fontSize + 10, metrics.height())};
}

QSize SnippetKeywordChip::minimumSizeHint() const
{
    const QSize natural = sizeHint();
    return {std::min(natural.width(), 12 + QFontMetrics(font(m_fontSize)).horizontalAdvance(QStringLiteral("…"))),
            natural.height()};
}

void SnippetKeywordChip::paint(QPainter& painter, const QRectF& rect, const QString& keyword, int fontSize,
                               const QPalette& palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QuickSearchStyle::primary(palette, 0.05));
    painter.drawPath(QuickSearchStyle::roundedRect(rect, 5));
    QuickSearchStyle::strokeInside(painter, rect, 5, QuickSearchStyle::primary(palette, 0.16));
    const QFont chipFont = font(fontSize);
    painter.setFont(chipFont);
    painter.setPen(QuickSearchStyle::secondary(palette));
    const QRectF text = rect.adjusted(6, 0, -6, 0);
    painter.drawText(text, Qt::AlignCenter,
                     QFontMetrics(chipFont).elidedText(keyword, Qt::ElideRight, int(text.width())));
    painter.restore();
}

void SnippetKeywordChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_keyword, m_fontSize, palette());
}

// ---- the results ---------------------------------------------------------------------------------------

QString SnippetTabResults::previewText(const Snippet& snippet)
{
    return snippet.isSensitive ? hiddenText() : collapsedPreviewText(snippet.text);
}

SnippetTabResults::SnippetTabResults(SnippetTabContent content, int selection, Click click, SnippetTabActions actions,
                                     QWidget* parent)
    : QuickSearchResultsPane(parent)
    , m_content(std::move(content))
    , m_selection(selection)
    , m_click(std::move(click))
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("palette.snippets.results"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    rebuild();
}

void SnippetTabResults::setContent(SnippetTabContent content)
{
    if (content == m_content)
        return;
    m_content = std::move(content);
    rebuild();
    Q_EMIT rowsChanged();
}

void SnippetTabResults::setSelection(int selection)
{
    m_selection = selection;
    if (m_list)
        m_list->setSelection(selection);
}

void SnippetTabResults::rebuild()
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    // The old widgets go once control is back in the event loop: the change may come from one of
    // their own handlers (a click that copies records the use, which changes the library).
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->disconnect(this);
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_list = nullptr;
    using Size = quicksearch::QuickSearchPillButtonStyle::Size;
    switch (m_content.kind) {
    case SnippetTabContent::Kind::disabled: {
        auto* off = new quicksearch::QuickSearchEmptyState(turnedOffTitle(), QStringLiteral("text.quote"));
        off->setObjectName(QStringLiteral("palette.snippets.disabled"));
        column->addWidget(off, 1);
        break;
    }
    case SnippetTabContent::Kind::unreadable: {
        QWidget* button = pillButton(openSettingsTitle(), QStringLiteral("gearshape"), Size::regular,
                                     QStringLiteral("palette.snippets.openSettings"), m_actions.openSettings);
        column->addWidget(unavailableView(QStringLiteral("palette.snippets.unreadable"),
                                          QStringLiteral("exclamationmark.triangle"), unreadableTitle(),
                                          unreadableDescription(), button),
                          1);
        break;
    }
    case SnippetTabContent::Kind::empty: {
        auto* actionsBox = new QWidget;
        auto* stack = new QVBoxLayout(actionsBox);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(12);
        stack->addWidget(pillButton(newSnippetTitle(), QStringLiteral("plus"), Size::regular,
                                    QStringLiteral("palette.snippets.new"), m_actions.create),
                         0, Qt::AlignHCenter);
        auto* press = new QWidget;
        press->setObjectName(QStringLiteral("palette.snippets.newShortcut"));
        auto* line = new QHBoxLayout(press);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(new SecondaryLabel(QStringLiteral("or press"), 13), 0, Qt::AlignVCenter);
        line->addWidget(new quicksearch::QuickSearchKeycaps(QStringLiteral("⌘N")), 0, Qt::AlignVCenter);
        stack->addWidget(press, 0, Qt::AlignHCenter);
        column->addWidget(unavailableView(QStringLiteral("palette.snippets.empty"), QStringLiteral("text.quote"),
                                          emptyTitle(), emptyDescription(), actionsBox),
                          1);
        break;
    }
    case SnippetTabContent::Kind::noMatches: {
        column->addWidget(header());
        auto* none = new quicksearch::QuickSearchEmptyState(noMatchesTitle(), QStringLiteral("text.quote"));
        none->setObjectName(QStringLiteral("palette.snippets.noMatches"));
        column->addWidget(none, 1);
        break;
    }
    case SnippetTabContent::Kind::entries:
        column->addWidget(header());
        buildEntries();
        column->addWidget(m_list, 1);
        break;
    }
}

QWidget* SnippetTabResults::header()
{
    QPushButton* button = pillButton(newSnippetTitle(), QStringLiteral("plus"),
                                     quicksearch::QuickSearchPillButtonStyle::Size::compact,
                                     QStringLiteral("palette.snippets.new"), m_actions.create);
    button->setToolTip(newSnippetTitle() + QStringLiteral(" (")
                       + quicksearch::QuickSearchKeycaps::capsOf(QStringLiteral("⌘N")).join(QLatin1Char(' '))
                       + QStringLiteral(")"));
    auto* line = new quicksearch::QuickSearchListHeader(headerTitle(), false, button);
    line->setObjectName(QStringLiteral("palette.snippets.header"));
    return line;
}

void SnippetTabResults::buildEntries()
{
    m_list = new quicksearch::QuickSearchRowList;
    m_list->setObjectName(QStringLiteral("palette.snippets.list"));
    m_list->setItemDelegate(new SnippetRowDelegate(*m_list, m_content.entries));
    std::vector<quicksearch::QuickSearchRowData> rows;
    rows.reserve(m_content.entries.size());
    for (const Snippet& snippet : m_content.entries) {
        quicksearch::QuickSearchRowData row;
        row.id = snippet.id.toString(QUuid::WithoutBraces).toUpper();
        row.title = snippet.name;
        row.accessibleName = accessibilityLabel(snippet);
        row.accessibleIdentifier = QStringLiteral("palette.snippets.row");
        rows.push_back(std::move(row));
    }
    m_list->setRows(std::move(rows));
    m_list->setSelection(m_selection);
    connect(m_list, &quicksearch::QuickSearchRowList::rowClicked, this,
            [this](int row, const core::QuickSearchClick& click) {
                if (m_click && row >= 0 && row < int(m_content.entries.size()))
                    m_click(click, m_content.entries[std::size_t(row)]);
            });
    connect(m_list, &quicksearch::QuickSearchRowList::rowContextMenuRequested, this,
            [this](int row, const QPoint& at) {
                if (row < 0 || row >= int(m_content.entries.size()))
                    return;
                QMenu* menu = makeRowMenu(m_content.entries[std::size_t(row)], this);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(at);
            });
}

QMenu* SnippetTabResults::makeRowMenu(const Snippet& snippet, QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("palette.snippets.rowMenu"));
    const auto add = [&](const QString& title, const core::QuickSearchKeyAction& keys,
                         const std::function<void(const Snippet&)>& action) {
        QAction* item = menu->addAction(title);
        item->setShortcut(QKeySequence(keys.shownKeys().join(QLatin1Char('+'))));
        QObject::connect(item, &QAction::triggered, menu, [action, snippet] {
            if (action)
                action(snippet);
        });
        return item;
    };
    add(QStringLiteral("Copy"), core::QuickSearchKeyAction::commandKey(QStringLiteral("Copy"), {QStringLiteral("C")}, true),
        m_actions.copy);
    const auto paste = core::QuickSearchKeyAction::paste(QStringLiteral("Paste"));
    add(paste.title, paste, m_actions.paste);
    const auto edit = core::QuickSearchKeyAction::edit();
    add(edit.title, edit, m_actions.edit);
    menu->addSeparator();
    add(QStringLiteral("Delete…"), core::QuickSearchKeyAction::deleteAction(QStringLiteral("Delete")),
        m_actions.requestDelete);
    return menu;
}

} // namespace vl::snippets
