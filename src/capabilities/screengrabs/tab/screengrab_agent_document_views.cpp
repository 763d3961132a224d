#include "capabilities/screengrabs/tab/screengrab_agent_document_views.h"

#include "capabilities/screengrabs/tab/screengrab_detail_pane.h"
#include "capabilities/screengrabs/tab/screengrabs_tab_content.h"
#include "platform/ui/system_color.h"
#include "quicksearch/views/quick_search_information.h"
#include "quicksearch/views/quick_search_pill_button_style.h"
#include "quicksearch/views/quick_search_section_header.h"
#include "quicksearch/views/quick_search_style.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTextCursor>
#include <QFontDatabase>
#include <QTextBlock>
#include <QTextDocument>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vl::screengrabs {

namespace {

using quicksearch::QuickSearchStyle;

QFont monospaced(qreal points)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(points);
    return font;
}

QLabel* wrappingLabel(const QString& text, Qt::TextFormat format, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(format);
    label->setText(text);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return label;
}

void tint(QLabel& label, const QColor& color)
{
    QPalette shade = label.palette();
    shade.setColor(QPalette::WindowText, color);
    label.setPalette(shade);
}

// The rounded, faintly filled box of preformatted text.
class ScreengrabPreformattedBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect());
        painter.fillPath(QuickSearchStyle::roundedRect(area, 8), QuickSearchStyle::primary(palette(), 0.05));
        QuickSearchStyle::strokeInside(painter, area, 8, QuickSearchStyle::primary(palette(), 0.10));
    }
};

// The characters of a list item's paragraph once its rich text is read: the marker, two
// non-breaking spaces, the lines with a break between two, the paragraph's end. Rich text folds
// each run of white space into one space and drops it at the start of a line; the count follows,
// as it only reckons a height until the piece is laid out.
int screengrabItemLength(const AgentDocumentPage::Item& item)
{
    int length = 0;
    bool afterSpace = true;
    const auto count = [&](const QString& text) {
        for (const QChar c : text) {
            const bool space = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
            if (!space || !afterSpace)
                ++length;
            afterSpace = space;
        }
    };
    count(item.marker);
    length += 2;
    afterSpace = false;
    for (size_t line = 0; line < item.lines.size(); ++line) {
        if (line > 0) {
            ++length;
            afterSpace = true;
        }
        for (const AgentDocumentPage::Run& run : item.lines[line])
            count(run.text);
    }
    return length + 1;
}

class ScreengrabTextPiece;

// The selection of a block laid out in pieces: it runs from an anchor to a focus, each a piece
// and a position in its text, so that a drag selects across pieces as in one text. Copy takes the
// selected text of every piece on the way, a line between pieces.
class ScreengrabPieceSelection final : public QObject {
public:
    struct Point {
        int piece = 0;
        int position = 0;
        auto operator<=>(const Point&) const = default;
    };

    using QObject::QObject;

    void add(ScreengrabTextPiece* piece) { m_pieces.push_back(piece); }
    const std::vector<ScreengrabTextPiece*>& pieces() const { return m_pieces; }
    int indexOf(const ScreengrabTextPiece* piece) const
    {
        const auto found = std::find(m_pieces.begin(), m_pieces.end(), piece);
        return found == m_pieces.end() ? -1 : int(found - m_pieces.begin());
    }

    bool hasSelection() const { return m_anchor != m_focus; }
    // The selected range of one piece's text, [start, end); empty when it has none.
    std::pair<int, int> rangeIn(int piece) const;
    QString selectedText() const;

    void select(Point anchor, Point focus);
    void moveFocus(Point focus) { select(m_anchor, focus); }
    void selectAll();
    void clear() { select(m_focus, m_focus); }
    // The point under a position of the block view (above the first piece: its start; below the
    // last: its end; between two: the nearer line).
    Point pointAt(QPoint inBlock) const;
    void copy() const;

private:
    std::vector<ScreengrabTextPiece*> m_pieces;
    Point m_anchor;
    Point m_focus;
};

// One piece of a long list or preformatted block. Like the rows of a lazily built stack, a piece
// makes its text document and lays it out only once it is drawn (or a drag, a copy or a select-all
// reaches it): until then its height is reckoned from the lengths of its lines, and corrected when
// the layout is made. A one-hour transcript then shows after building the pieces in view, not all
// ninety of them (reading their rich text is most of the cost of showing a long document).
class ScreengrabTextPiece final : public QLabel {
public:
    // `lineLengths`: the characters of each paragraph of the text as the document will hold it,
    // for the reckoned height; a plain text's are counted here.
    ScreengrabTextPiece(QString text, Qt::TextFormat format, std::vector<int> lineLengths, const QFont& font,
                        ScreengrabPieceSelection& selection, QWidget* parent)
        : QLabel(parent)
        , m_selection(selection)
        , m_font(font)
        , m_source(std::move(text))
        , m_format(format)
        , m_lineLengths(std::move(lineLengths))
    {
        setFont(font);
        if (m_format != Qt::RichText)
            m_lineLengths = plainLineLengths(m_source);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setObjectName(QStringLiteral("piece"));
        setFocusPolicy(Qt::ClickFocus);
        setCursor(Qt::IBeamCursor);
        selection.add(this);
    }

    // The paragraph lengths of a plain text as a document holds it: each ends with its separator.
    static std::vector<int> plainLineLengths(const QString& text)
    {
        std::vector<int> lengths;
        int length = 1;
        for (const QChar c : text) {
            if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator) {
                lengths.push_back(length);
                length = 1;
            } else {
                ++length;
            }
        }
        lengths.push_back(length);
        return lengths;
    }

    QString text() const { return document().toPlainText(); }
    const QTextDocument& document() const
    {
        if (!m_document) {
            m_document = std::make_unique<QTextDocument>();
            m_document->setDefaultFont(m_font);
            m_document->setDocumentMargin(0);
            if (m_format == Qt::RichText)
                m_document->setHtml(m_source);
            else
                m_document->setPlainText(m_source);
            m_source.clear();
        }
        return *m_document;
    }
    int endPosition() const { return std::max(0, document().characterCount() - 1); }
    bool isLaidOut() const { return m_width > 0; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        if (width == m_width)
            return int(std::ceil(m_document->size().height()));
        // Each line wraps after as many average characters as the width holds. Layouts ask for
        // heights at their narrowest too; the detail's column is never narrower than its buttons.
        const QFontMetrics metrics(font());
        const int perLine = std::max(1, std::max(width, 320) / std::max(1, metrics.averageCharWidth()));
        int lines = 0;
        for (const int length : m_lineLengths)
            lines += std::max(1, (length + perLine - 1) / perLine);
        return lines * metrics.lineSpacing();
    }
    QSize sizeHint() const override { return {200, heightForWidth(width() > 0 ? width() : 200)}; }
    QSize minimumSizeHint() const override { return {10, 0}; }

    // The text position at a point of this piece (laid out first if it is not yet).
    int positionAt(QPointF point)
    {
        layOut();
        const int found = m_document->documentLayout()->hitTest(point, Qt::FuzzyHit);
        return found < 0 ? (point.y() < 0 ? 0 : endPosition()) : found;
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        layOut();
        QPainter painter(this);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = palette();
        context.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
        context.clip = QRectF(event->rect());
        const auto [start, end] = m_selection.rangeIn(m_selection.indexOf(this));
        if (start < end) {
            QAbstractTextDocumentLayout::Selection selected;
            selected.cursor = QTextCursor(m_document.get());
            selected.cursor.setPosition(start);
            selected.cursor.setPosition(end, QTextCursor::KeepAnchor);
            selected.format.setBackground(palette().brush(QPalette::Highlight));
            selected.format.setForeground(palette().brush(QPalette::HighlightedText));
            context.selections.append(selected);
        }
        m_document->documentLayout()->draw(&painter, context);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            QLabel::mousePressEvent(event);
            return;
        }
        const ScreengrabPieceSelection::Point point{m_selection.indexOf(this), positionAt(event->position())};
        if (event->modifiers() & Qt::ShiftModifier)
            m_selection.moveFocus(point);
        else
            m_selection.select(point, point);
        m_dragging = true;
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
            QLabel::mouseMoveEvent(event);
            return;
        }
        QWidget* block = parentWidget();
        m_selection.moveFocus(m_selection.pointAt(mapTo(block, event->position().toPoint())));
        // Dragging past the edge of the scrolled column brings more text into view.
        for (QWidget* up = block; up; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                if (QWidget* content = scroll->widget()) {
                    const QPoint inContent = mapTo(content, event->position().toPoint());
                    scroll->ensureVisible(inContent.x(), inContent.y(), 0, 0);
                }
                break;
            }
        }
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_dragging = false;
        QLabel::mouseReleaseEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const int position = positionAt(event->position());
        QTextCursor word(m_document.get());
        word.setPosition(position);
        word.select(QTextCursor::WordUnderCursor);
        const int index = m_selection.indexOf(this);
        m_selection.select({index, word.selectionStart()}, {index, word.selectionEnd()});
        m_dragging = true;
        event->accept();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event == QKeySequence::Copy) {
            m_selection.copy();
            event->accept();
        } else if (event == QKeySequence::SelectAll) {
            m_selection.selectAll();
            event->accept();
        } else {
            QLabel::keyPressEvent(event);
        }
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        // As a selectable label does: the selection goes when the focus goes elsewhere, not for a
        // menu (its Copy) or another window.
        const auto* next = dynamic_cast<ScreengrabTextPiece*>(QApplication::focusWidget());
        if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason &&
            (!next || m_selection.indexOf(next) < 0))
            m_selection.clear();
        QLabel::focusOutEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        QMenu menu(this);
        QAction* copy = menu.addAction(QStringLiteral("Copy"), [this] { m_selection.copy(); });
        copy->setShortcut(QKeySequence::Copy);
        copy->setEnabled(m_selection.hasSelection());
        QAction* all = menu.addAction(QStringLiteral("Select All"), [this] { m_selection.selectAll(); });
        all->setShortcut(QKeySequence::SelectAll);
        menu.exec(event->globalPos());
    }

private:
    void layOut()
    {
        document();
        if (width() == m_width || width() <= 0)
            return;
        const int reckoned = height();
        m_width = width();
        m_document->setTextWidth(m_width);
        setProperty("laidOut", true);
        if (int(std::ceil(m_document->size().height())) != reckoned)
            updateGeometry(); // the laid-out height replaces the reckoned one
    }

    ScreengrabPieceSelection& m_selection;
    QFont m_font;
    // The text until its document is built, then empty.
    mutable QString m_source;
    Qt::TextFormat m_format;
    std::vector<int> m_lineLengths;
    mutable std::unique_ptr<QTextDocument> m_document;
    int m_width = -1;
    bool m_dragging = false;
};

std::pair<int, int> ScreengrabPieceSelection::rangeIn(int piece) const
{
    const Point from = std::min(m_anchor, m_focus);
    const Point to = std::max(m_anchor, m_focus);
    if (from == to || piece < from.piece || piece > to.piece || piece < 0 || piece >= int(m_pieces.size()))
        return {0, 0};
    const int start = piece == from.piece ? from.position : 0;
    const int end = piece == to.piece ? to.position : m_pieces[size_t(piece)]->endPosition();
    return {start, end};
}

QString ScreengrabPieceSelection::selectedText() const
{
    if (!hasSelection())
        return {};
    const Point from = std::min(m_anchor, m_focus);
    const Point to = std::max(m_anchor, m_focus);
    QStringList parts;
    for (int piece = from.piece; piece <= to.piece; ++piece) {
        const auto [start, end] = rangeIn(piece);
        QTextCursor cursor(const_cast<QTextDocument*>(&m_pieces[size_t(piece)]->document()));
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        parts << cursor.selectedText();
    }
    QString text = parts.join(u'\n');
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    text.replace(QChar::Nbsp, u' ');
    return text;
}

void ScreengrabPieceSelection::select(Point anchor, Point focus)
{
    const int firstBefore = std::min(m_anchor.piece, m_focus.piece);
    const int lastBefore = std::max(m_anchor.piece, m_focus.piece);
    const bool hadSelection = hasSelection();
    m_anchor = anchor;
    m_focus = focus;
    const int first = hadSelection ? std::min({firstBefore, anchor.piece, focus.piece})
                                   : std::min(anchor.piece, focus.piece);
    const int last = hadSelection ? std::max({lastBefore, anchor.piece, focus.piece})
                                   : std::max(anchor.piece, focus.piece);
    for (int piece = std::max(0, first); piece <= last && piece < int(m_pieces.size()); ++piece)
        m_pieces[size_t(piece)]->update();
}

void ScreengrabPieceSelection::selectAll()
{
    if (m_pieces.empty())
        return;
    select({0, 0}, {int(m_pieces.size()) - 1, m_pieces.back()->endPosition()});
}

ScreengrabPieceSelection::Point ScreengrabPieceSelection::pointAt(QPoint inBlock) const
{
    if (m_pieces.empty())
        return {};
    for (size_t index = 0; index < m_pieces.size(); ++index) {
        ScreengrabTextPiece* piece = m_pieces[index];
        const QRect area = piece->geometry();
        if (inBlock.y() < area.top() && index == 0)
            return {0, 0};
        const bool last = index + 1 == m_pieces.size();
        // A point in the gap below a piece belongs to it until halfway to the next.
        const int reaches = last ? area.bottom() : (area.bottom() + m_pieces[index + 1]->geometry().top()) / 2;
        if (inBlock.y() <= reaches) {
            const QPoint inPiece = inBlock - area.topLeft();
            const QPointF clamped(inPiece.x(), std::clamp(inPiece.y(), 0, std::max(0, area.height() - 1)));
            return {int(index), piece->positionAt(clamped)};
        }
    }
    return {int(m_pieces.size()) - 1, m_pieces.back()->endPosition()};
}

void ScreengrabPieceSelection::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

// Closes an alert's open box without its answer reaching the owner; `tells` reports that the alert
// is no longer presented.
void closeQuestionBox(QPointer<QMessageBox>& held, QObject* owner, bool tells,
                      const std::function<void(bool)>& presentationChanged)
{
    if (QMessageBox* box = held) {
        held = nullptr;
        box->disconnect(owner);
        box->close();
        if (tells && presentationChanged)
            presentationChanged(false);
    }
}

} // namespace

// ---- status -------------------------------------------------------------------------------------

std::optional<QString> ScreengrabAgentStatus::text(const AgentDocumentRow& row)
{
    using K = AgentDocumentRow::Kind;
    switch (row.kind) {
    case K::downloading:
        return QStringLiteral("Downloading the speech model…");
    case K::preparing:
        return AgentDocumentRow::statusText(row.step);
    case K::unavailable:
    case K::failed:
        return row.text;
    case K::ready:
        return QStringLiteral("Your agent reads these files. If it runs in the cloud, they go to its provider.");
    case K::prepare:
        return std::nullopt;
    }
    return std::nullopt;
}

ScreengrabAgentStatus::ScreengrabAgentStatus(AgentDocumentRow row, std::function<void()> cancel, QWidget* parent)
    : QWidget(parent)
{
    using K = AgentDocumentRow::Kind;
    setObjectName(QStringLiteral("palette.screengrabs.detail.agent"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const auto shown = text(row);
    if (!shown) {
        setFixedHeight(0);
        return;
    }
    if (row.kind == K::downloading || row.kind == K::preparing) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        m_text = new QLabel(*shown, this);
        m_text->setTextFormat(Qt::PlainText);
        m_text->setFont(QuickSearchStyle::font(13));
        line->addWidget(m_text);
        line->addStretch(1);
        if (row.kind == K::preparing || row.cancels) {
            m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
            quicksearch::QuickSearchPillButtonStyle{quicksearch::QuickSearchPillButtonStyle::Size::compact, false,
                                                    false}
                .apply(*m_cancel);
            m_cancel->setToolTip(QStringLiteral("Stop preparing it for your agent"));
            m_cancel->setObjectName(QStringLiteral("palette.screengrabs.detail.cancelAgent"));
            connect(m_cancel, &QPushButton::clicked, this, [cancel = std::move(cancel)] {
                if (cancel)
                    cancel();
            });
            line->addWidget(m_cancel);
        }
        column->addLayout(line);
        m_bar = new QProgressBar(this);
        m_bar->setRange(0, 1000);
        const double progress = std::isfinite(row.progress) ? std::clamp(row.progress, 0.0, 1.0) : 0.0;
        m_bar->setValue(int(std::lround(progress * 1000)));
        m_bar->setTextVisible(false);
        m_bar->setFixedHeight(6);
        m_bar->setAccessibleName(*shown);
        column->addWidget(m_bar);
    } else {
        m_text = wrappingLabel(*shown, Qt::PlainText, QuickSearchStyle::font(12), this);
        m_text->setTextInteractionFlags(Qt::NoTextInteraction);
        tint(*m_text, row.kind == K::failed ? platform::systemColor(platform::SystemColor::orange, palette())
                                            : QuickSearchStyle::secondary(palette()));
        column->addWidget(m_text);
    }
    m_text->setObjectName(QStringLiteral("palette.screengrabs.detail.agentStatus"));
}

// ---- document text ------------------------------------------------------------------------------

QString ScreengrabAgentDocumentText::styledLines(const std::vector<AgentDocumentPage::Line>& lines,
                                                 const QColor& secondary)
{
    const QString code = QStringLiteral("<span style=\"font-family:'%1'; font-size:12pt; color:%2\">")
                             .arg(monospaced(12).family(), secondary.name(QColor::HexArgb));
    QString html;
    for (size_t index = 0; index < lines.size(); ++index) {
        if (index > 0)
            html += QStringLiteral("<br>");
        for (const AgentDocumentPage::Run& run : lines[index]) {
            const QString escaped = run.text.toHtmlEscaped();
            html += run.isCode ? code + escaped + QStringLiteral("</span>") : escaped;
        }
    }
    return html;
}

QStringList ScreengrabAgentDocumentText::preformattedChunks(const QString& text)
{
    const QStringList lines = text.split(u'\n');
    if (lines.size() <= linesPerPiece)
        return {text};
    QStringList chunks;
    for (qsizetype start = 0; start < lines.size(); start += linesPerPiece)
        chunks << lines.mid(start, linesPerPiece).join(u'\n');
    return chunks;
}

std::vector<QLabel*> ScreengrabAgentDocumentText::pieces(QWidget* blockView)
{
    std::vector<QLabel*> found;
    if (!blockView)
        return found;
    for (QLabel* label : blockView->findChildren<QLabel*>(QStringLiteral("piece")))
        found.push_back(label);
    return found;
}

ScreengrabAgentDocumentText::ScreengrabAgentDocumentText(AgentDocumentPage page, QWidget* parent)
    : QWidget(parent)
    , m_page(std::move(page))
{
    using K = AgentDocumentPage::Block::Kind;
    setObjectName(QStringLiteral("palette.screengrabs.detail.documentText"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QColor secondary = QuickSearchStyle::secondary(palette());
    for (const AgentDocumentPage::Block& block : m_page.blocks) {
        QWidget* view = nullptr;
        switch (block.kind) {
        case K::title:
            view = wrappingLabel(styledLines({block.line}, secondary), Qt::RichText,
                                 QuickSearchStyle::font(14, QFont::DemiBold), this);
            break;
        case K::heading: {
            view = new QWidget(this);
            auto* box = new QVBoxLayout(view);
            box->setContentsMargins(0, 6, 0, 0);
            box->addWidget(wrappingLabel(styledLines({block.line}, secondary), Qt::RichText,
                                         QuickSearchStyle::font(13, QFont::DemiBold), view));
            break;
        }
        case K::paragraph:
            view = wrappingLabel(styledLines({block.line}, secondary), Qt::RichText, QuickSearchStyle::font(13), this);
            break;
        case K::list: {
            // Each piece is one label of up to 40 items: the marker, then the item's lines.
            view = new QWidget(this);
            auto* box = new QVBoxLayout(view);
            box->setContentsMargins(0, 0, 0, 0);
            box->setSpacing(5);
            const QString marker = QStringLiteral("<span style=\"color:%1\">").arg(secondary.name(QColor::HexArgb));
            auto* selection =
                block.items.size() > size_t(linesPerPiece) ? new ScreengrabPieceSelection(view) : nullptr;
            for (size_t start = 0; start < block.items.size(); start += linesPerPiece) {
                QString html;
                std::vector<int> lengths;
                const size_t end = std::min(block.items.size(), start + linesPerPiece);
                for (size_t index = start; index < end; ++index) {
                    const AgentDocumentPage::Item& item = block.items[index];
                    if (selection)
                        lengths.push_back(screengrabItemLength(item));
                    const QString gap = index + 1 < end ? QStringLiteral("5") : QStringLiteral("0");
                    html += QStringLiteral("<p style=\"margin-top:0; margin-bottom:") + gap + QStringLiteral("px\">") +
                            marker + item.marker.toHtmlEscaped() + QStringLiteral("</span>&nbsp;&nbsp;") +
                            styledLines(item.lines, secondary) + QStringLiteral("</p>");
                }
                QLabel* piece = selection ? new ScreengrabTextPiece(html, Qt::RichText, std::move(lengths),
                                                                    QuickSearchStyle::font(13), *selection, view)
                                          : wrappingLabel(html, Qt::RichText, QuickSearchStyle::font(13), view);
                piece->setObjectName(QStringLiteral("piece"));
                box->addWidget(piece);
            }
            break;
        }
        case K::preformatted: {
            view = new ScreengrabPreformattedBox(this);
            auto* box = new QVBoxLayout(view);
            box->setContentsMargins(10, 10, 10, 10);
            box->setSpacing(0);
            const QStringList chunks = preformattedChunks(block.text);
            auto* selection = chunks.size() > 1 ? new ScreengrabPieceSelection(view) : nullptr;
            for (const QString& chunk : chunks) {
                QLabel* piece = selection ? new ScreengrabTextPiece(chunk, Qt::PlainText, {}, monospaced(12), *selection, view)
                                          : wrappingLabel(chunk, Qt::PlainText, monospaced(12), view);
                piece->setObjectName(QStringLiteral("piece"));
                box->addWidget(piece);
            }
            break;
        }
        }
        column->addWidget(view);
        m_blocks.push_back(view);
    }
}

// ---- section ------------------------------------------------------------------------------------

ScreengrabAgentDocumentSection::ScreengrabAgentDocumentSection(const AgentDocumentPage& page,
                                                               std::function<void(ScreengrabAction)> run,
                                                               QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("palette.screengrabs.detail.document"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->setContentsMargins(0, 0, 0, 8);
    header->addWidget(new quicksearch::QuickSearchSectionHeader(QStringLiteral("Agent Document"), this));
    header->addStretch(1);
    for (const ScreengrabDetail::ActionButton& button : ScreengrabsTabContent::agentDocumentButtons())
        header->addWidget(new ScreengrabDetailButton(button, run, this));
    column->addLayout(header);
    column->addWidget(new quicksearch::QuickSearchDivider(this));
    column->addSpacing(12);
    m_text = new ScreengrabAgentDocumentText(page, this);
    column->addWidget(m_text);
}

// ---- questions ----------------------------------------------------------------------------------

ScreengrabsAgentQuestionAlert::ScreengrabsAgentQuestionAlert(ScreengrabsAgentQuestion& question, QWidget& host,
                                                             std::function<void(bool)> presentationChanged,
                                                             Answer answer)
    : QObject(&host)
    , m_question(&question)
    , m_host(&host)
    , m_presentationChanged(std::move(presentationChanged))
    , m_answer(std::move(answer))
{
    connect(&question, &ScreengrabsAgentQuestion::folderChanged, this, &ScreengrabsAgentQuestionAlert::follow);
    follow();
}

ScreengrabsAgentQuestionAlert::~ScreengrabsAgentQuestionAlert()
{
    // The view went while the question is open: the next view asks it again.
    close(true);
}

void ScreengrabsAgentQuestionAlert::close(bool tells)
{
    closeQuestionBox(m_box, this, tells, m_presentationChanged);
}

void ScreengrabsAgentQuestionAlert::follow()
{
    if (!m_question || !m_host)
        return;
    const std::optional<QString> folder = m_question->folder();
    if (!folder) {
        close(true);
        return;
    }
    if (m_box) {
        // Another recording: the same alert answers for it now.
        m_box->setProperty("folder", *folder);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Question, QString(), ScreengrabsAgentQuestion::title(),
                                QMessageBox::NoButton, m_host->window());
    box->setObjectName(QStringLiteral("palette.screengrabs.agentQuestion"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setProperty("folder", *folder);
    QPushButton* download = box->addButton(QStringLiteral("Download"), QMessageBox::AcceptRole);
    download->setObjectName(QStringLiteral("palette.screengrabs.agentQuestion.download"));
    QPushButton* without = nullptr;
    if (m_question->sharesLink()) {
        without = box->addButton(QStringLiteral("Share Without It"), QMessageBox::ActionRole);
        without->setObjectName(QStringLiteral("palette.screengrabs.agentQuestion.shareWithout"));
    }
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("palette.screengrabs.agentQuestion.cancel"));
    box->setDefaultButton(download);
    box->setEscapeButton(cancel);
    const bool sharesLink = m_question->sharesLink();
    const auto finish = [this, box](std::optional<ScreengrabsAgentQuestion::Answer> answer) {
        const QString asked = box->property("folder").toString();
        m_box = nullptr;
        box->disconnect(this);
        // Closed first: an answer may open the question again.
        if (m_question)
            m_question->setFolder(std::nullopt);
        if (m_presentationChanged)
            m_presentationChanged(false);
        if (answer && m_answer)
            m_answer(asked, *answer);
    };
    connect(box, &QMessageBox::buttonClicked, this, [finish, download, without, sharesLink](QAbstractButton* button) {
        using A = ScreengrabsAgentQuestion::Answer;
        if (button == download)
            finish(sharesLink ? A::share(true) : A::prepare());
        else if (without && button == without)
            finish(A::share(false));
        else
            finish(std::nullopt);
    });
    connect(box, &QDialog::rejected, this, [this, finish] {
        if (m_box)
            finish(std::nullopt);
    });
    m_box = box;
    if (m_presentationChanged)
        m_presentationChanged(true);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

ScreengrabsStopSharingAlert::ScreengrabsStopSharingAlert(ScreengrabsShareQuestion& question, QWidget& host,
                                                         std::function<void(bool)> presentationChanged,
                                                         std::function<void(const ShareRecord&)> stop)
    : QObject(&host)
    , m_question(&question)
    , m_host(&host)
    , m_presentationChanged(std::move(presentationChanged))
    , m_stop(std::move(stop))
{
    connect(&question, &ScreengrabsShareQuestion::recordChanged, this, &ScreengrabsStopSharingAlert::follow);
    follow();
}

ScreengrabsStopSharingAlert::~ScreengrabsStopSharingAlert()
{
    close(true);
}

void ScreengrabsStopSharingAlert::close(bool tells)
{
    closeQuestionBox(m_box, this, tells, m_presentationChanged);
}

void ScreengrabsStopSharingAlert::follow()
{
    if (!m_question || !m_host)
        return;
    const std::optional<ShareRecord> record = m_question->record();
    if (!record) {
        close(true);
        return;
    }
    // Another record while one is asked about: the alert asks about the new one.
    const bool wasShown = m_box != nullptr;
    close(false);
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), ScreengrabsShareQuestion::title(*record),
                                QMessageBox::NoButton, m_host->window());
    box->setObjectName(QStringLiteral("palette.screengrabs.stopSharing"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(ScreengrabsShareQuestion::message());
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* stop = box->addButton(QStringLiteral("Stop Sharing"), QMessageBox::DestructiveRole);
    stop->setObjectName(QStringLiteral("palette.screengrabs.stopSharing.stop"));
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("palette.screengrabs.stopSharing.cancel"));
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    const ShareRecord asked = *record;
    const auto finish = [this, box, asked](bool stops) {
        m_box = nullptr;
        box->disconnect(this);
        if (m_question)
            m_question->setPresented(false);
        if (m_presentationChanged)
            m_presentationChanged(false);
        if (stops && m_stop)
            m_stop(asked);
    };
    connect(box, &QMessageBox::buttonClicked, this, [finish, stop](QAbstractButton* button) { finish(button == stop); });
    connect(box, &QDialog::rejected, this, [this, finish] {
        if (m_box)
            finish(false);
    });
    const bool tells = !wasShown;
    m_box = box;
    if (tells && m_presentationChanged)
        m_presentationChanged(true);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

} // namespace vl::screengrabs
