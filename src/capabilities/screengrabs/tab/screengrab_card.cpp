#include "capabilities/screengrabs/tab/screengrab_card.h"

#include "capabilities/screengrabs/tab/screengrab_picture.h"
#include "capabilities/screengrabs/tab/screengrab_pop_up_menu.h"
#include "capabilities/screengrabs/tab/screengrab_thumbnails.h"
#include "capabilities/screengrabs/tab/screengrabs_tab_content.h"
#include "platform/ui/system_symbol.h"
#include "quicksearch/views/quick_search_pill_button_style.h"
#include "quicksearch/views/quick_search_style.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QHash>
#include <QVBoxLayout>

namespace vl::screengrabs {

namespace {

using quicksearch::QuickSearchStyle;

constexpr qint64 minute = 60;
constexpr qint64 hour = 60 * minute;
constexpr qint64 day = 24 * hour;

// The height a one-line label of this font asks for, as QLabel reckons it (its text does not
// change it), measured once per font: a grid of 200 cards otherwise shapes every caption to learn
// its size before the first paint.
int screengrabCaptionHeight(const QFont& font)
{
    static QHash<QString, int> heights;
    const QString key = font.key();
    const auto found = heights.constFind(key);
    if (found != heights.constEnd())
        return *found;
    const int height =
        QFontMetrics(font).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ag")).height();
    heights.insert(key, height);
    return height;
}

// A one-line caption whose size hints come from its font alone.
class ScreengrabCaptionLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize sizeHint() const override
    {
        const QMargins margins = contentsMargins();
        return {10 + margins.left() + margins.right(),
                screengrabCaptionHeight(font()) + margins.top() + margins.bottom()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// A caption that shows its text elided to the width it gets, whole words out (ScreengrabCard::
// elidedTitle); it elides when it is drawn, so cards out of view never measure their titles. Its
// text stays whole (read aloud whole).
class ScreengrabMiddleElidedLabel final : public ScreengrabCaptionLabel {
public:
    using ScreengrabCaptionLabel::ScreengrabCaptionLabel;
    void setFullText(const QString& text)
    {
        setText(text);
        m_elidedWidth = -1;
        update();
    }
    // The text as drawn at the current width.
    QString shownText() const
    {
        const int width = std::max(10, contentsRect().width());
        if (width != m_elidedWidth) {
            m_elided = ScreengrabCard::elidedTitle(text(), fontMetrics(), width);
            m_elidedWidth = width;
        }
        return m_elided;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()),
                              palette(), isEnabled(), shownText(), foregroundRole());
    }

private:
    mutable QString m_elided;
    mutable int m_elidedWidth = -1;
};

} // namespace

QString ScreengrabCard::elidedTitle(const QString& title, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(title) <= width)
        return title;
    // Whole words leave, from after the first (the kind every title starts with) on, then the
    // first too: a date or a time is shown whole or not at all.
    const QStringList words = title.split(u' ', Qt::SkipEmptyParts);
    const QString ellipsis(QChar(0x2026));
    for (qsizetype removed = 1; removed < words.size(); ++removed) {
        for (qsizetype start = words.size() > removed + 1 ? 1 : 0; start >= 0; --start) {
            QStringList kept = words.mid(0, start);
            kept << ellipsis;
            kept << words.mid(start + removed);
            const QString candidate = kept.join(u' ');
            if (metrics.horizontalAdvance(candidate) <= width)
                return candidate;
        }
    }
    // Not even the last word fits: its end stays.
    return metrics.elidedText(title, Qt::ElideLeft, width);
}

QString screengrabAge(const QDateTime& when, const QDateTime& now)
{
    const qint64 seconds = when.secsTo(now);
    if (seconds < minute)
        return QStringLiteral("now");
    if (seconds < hour)
        return QStringLiteral("%1 min. ago").arg(seconds / minute);
    if (seconds < day)
        return QStringLiteral("%1 hr. ago").arg(seconds / hour);
    const qint64 days = when.toLocalTime().date().daysTo(now.toLocalTime().date());
    return days <= 1 ? QStringLiteral("yesterday") : QStringLiteral("%1 days ago").arg(days);
}

QString ScreengrabCard::hoverTitle(const Screengrab& item)
{
    if (item.screenshot())
        return QStringLiteral("Delete");
    return item.isMissing() ? QStringLiteral("Remove") : QStringLiteral("Move to Trash");
}

ScreengrabCard::ScreengrabCard(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    const bool isScreenshot = m_inputs.item.screenshot() != nullptr;
    const QString kind = isScreenshot ? QStringLiteral("screenshot") : QStringLiteral("recording");
    setObjectName(QStringLiteral("palette.screengrabs.card.") + kind);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_picture = new ScreengrabPicture(m_inputs.item, m_inputs.recordings, ScreengrabThumbnails::cardPixelSize, this);
    m_picture->setObjectName(QStringLiteral("palette.screengrabs.") + kind);
    m_picture->setAccessibleName(m_inputs.item.summary());
    m_picture->installEventFilter(this);
    layout->addWidget(m_picture);

    auto* caption = new QVBoxLayout;
    caption->setContentsMargins(2, 0, 2, 0);
    caption->setSpacing(2);
    auto* title = new ScreengrabMiddleElidedLabel(this);
    title->setFont(QuickSearchStyle::font(13, QFont::Medium));
    title->setFullText(m_inputs.item.title());
    title->setObjectName(QStringLiteral("palette.screengrabs.") + kind + QStringLiteral(".title"));
    m_title = title;
    caption->addWidget(m_title);
    m_age = new ScreengrabCaptionLabel(this);
    m_age->setFont(QuickSearchStyle::font(12));
    if (m_inputs.item.isMissing()) {
        m_age->setText(QStringLiteral("Moved or deleted"));
        m_age->setStyleSheet(QStringLiteral("color: #ff9500;"));
    } else {
        m_age->setObjectName(QStringLiteral("palette.screengrabs.") + kind + QStringLiteral(".age"));
        QPalette agePalette = m_age->palette();
        agePalette.setColor(QPalette::WindowText, QuickSearchStyle::secondary(palette()));
        m_age->setPalette(agePalette);
        refreshAge(QDateTime::currentDateTime());
    }
    caption->addWidget(m_age);
    layout->addLayout(caption);

    const QString hover = hoverTitle(m_inputs.item);
    m_hoverButton = new QPushButton(m_picture);
    m_hoverButton->setProperty("systemImage", QStringLiteral("trash"));
    m_hoverButton->setText(hover);
    quicksearch::QuickSearchPillButtonStyle{quicksearch::QuickSearchPillButtonStyle::Size::compact, false, true}
        .apply(*m_hoverButton);
    quicksearch::QuickSearchPillButtonStyle::setDestructive(*m_hoverButton, true);
    m_hoverButton->setToolTip(hover + QStringLiteral(" (Backspace)"));
    m_hoverButton->setAccessibleName(hover + u' ' + kind + u' ' + m_inputs.item.title());
    m_hoverButton->setObjectName(QStringLiteral("palette.screengrabs.card.delete"));
    m_hoverButton->setFocusPolicy(Qt::NoFocus);
    connect(m_hoverButton, &QPushButton::clicked, this, [this] {
        if (m_inputs.run)
            m_inputs.run(ScreengrabAction::remove);
    });

    m_menu = new ScreengrabPopUpMenu(this, this);
    updateLook();
}

ScreengrabCard::~ScreengrabCard() = default;

void ScreengrabCard::refreshAge(const QDateTime& now)
{
    if (m_inputs.item.isMissing())
        return;
    const QDateTime when = m_inputs.item.screenshot() ? m_inputs.item.screenshot()->entry.capturedAt
                                                      : m_inputs.item.recording()->startedAt;
    m_age->setText(screengrabAge(when, now));
}

void ScreengrabCard::setRows(const std::optional<AgentDocumentRow>& agent, const std::optional<ShareRow>& share)
{
    if (m_inputs.agent == agent && m_inputs.share == share)
        return;
    m_inputs.agent = agent;
    m_inputs.share = share;
    update();
}

void ScreengrabCard::setSelected(bool selected)
{
    if (m_inputs.isSelected == selected)
        return;
    m_inputs.isSelected = selected;
    updateLook();
}

void ScreengrabCard::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    updateLook();
}

bool ScreengrabCard::isHighlighted() const
{
    return m_hovering && !m_inputs.isSelected && m_inputs.clickAction == core::QuickSearchClickAction::selects;
}

void ScreengrabCard::updateLook()
{
    QColor border = QuickSearchStyle::primary(palette(), 0.10);
    qreal width = 1;
    if (m_inputs.isSelected) {
        border = palette().color(QPalette::Highlight);
        width = 3;
    } else if (isHighlighted()) {
        border = QuickSearchStyle::primary(palette(), 0.16);
        width = 2;
    }
    m_picture->setFrame(10, border, width);
    m_hoverButton->setVisible(m_hovering || m_inputs.isSelected);
    placeHoverButton();
    setAccessibleDescription(m_inputs.isSelected ? QStringLiteral("selected") : QString());
    update();
}

void ScreengrabCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int pictureHeight = m_picture->heightForWidth(width());
    m_picture->setFixedHeight(pictureHeight);
    placeHoverButton();
}

void ScreengrabCard::placeHoverButton()
{
    // Sized and placed only while shown: of 200 cards one or two show it.
    if (m_hoverButton->isHidden())
        return;
    m_hoverButton->adjustSize();
    m_hoverButton->move(m_picture->width() - m_hoverButton->width() - 8, 8);
}

void ScreengrabCard::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!m_inputs.share ||
        (m_inputs.share->kind != ShareRow::Kind::sharing && m_inputs.share->kind != ShareRow::Kind::shared))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF badge(8, 8, 11 + 14, 11 + 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, qRound(0.7 * 255)));
    painter.drawPath(QuickSearchStyle::capsule(badge));
    platform::SystemSymbol::paint(painter, badge.adjusted(7, 3, -7, -3), QStringLiteral("link"), Qt::white);
}

void ScreengrabCard::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void ScreengrabCard::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

QMenu* ScreengrabCard::popUpMenu(std::optional<QPoint> globalPosition)
{
    const auto items = ScreengrabsTabContent::contextMenu(m_inputs.item, m_inputs.copyTitle, m_inputs.agent,
                                                          m_inputs.share);
    return m_menu->popUp(items, m_inputs.run, globalPosition);
}

void ScreengrabCard::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    popUpMenu(event->reason() == QContextMenuEvent::Mouse ? std::optional<QPoint>(event->globalPos()) : std::nullopt);
}

bool ScreengrabCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_picture)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only the left button clicks; a right press is the menu's (its context event follows).
        if (mouse->button() != Qt::LeftButton)
            return event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton;
        const bool withCommand = mouse->modifiers().testFlag(Qt::ControlModifier);
        if (m_inputs.click)
            m_inputs.click(event->type() == QEvent::MouseButtonDblClick
                               ? core::QuickSearchClick::doubleClick(withCommand)
                               : core::QuickSearchClick::click(1, withCommand));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vl::screengrabs
