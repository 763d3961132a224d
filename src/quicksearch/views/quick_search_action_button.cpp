#include "quicksearch/views/quick_search_action_button.h"

#include "quicksearch/views/quick_search_keycaps.h"

#include "core/quick_search_key_action.h"
#include "platform/ui/system_symbol.h"
#include "quicksearch/views/quick_search_pill_button_style.h"
#include "quicksearch/views/quick_search_style.h"

#include <QFontMetrics>
#include <QPainter>

namespace vl::quicksearch {

namespace {

constexpr int pillHeight = 30;
constexpr int padding = 13;
constexpr int gap = 6;
constexpr int symbolSize = 15;

QString linuxShortcut(const QStringList& glyphs)
{
    core::QuickSearchKeyAction action{QString(), glyphs, false};
    return action.shownKeys().join(QLatin1Char('+'));
}

} // namespace

QuickSearchActionButton::QuickSearchActionButton(const QString& title, const QString& systemImage,
                                                 std::vector<QStringList> shortcuts, QWidget* parent)
    : QPushButton(title, parent)
    , m_systemImage(systemImage)
    , m_shortcuts(std::move(shortcuts))
{
    setObjectName(QStringLiteral("actionButton"));
    setFont(QuickSearchStyle::font(13, QFont::Medium));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    for (const QStringList& shortcut : m_shortcuts)
        m_caps.append(linuxShortcut(shortcut));
    setAccessibleName(title);
    QStringList spoken;
    for (const QStringList& shortcut : m_shortcuts)
        spoken.append(core::QuickSearchKeyAction{QString(), shortcut, false}.spokenKeys());
    setAccessibleDescription(spoken.join(QStringLiteral(", or ")));
    updateToolTip();
    setFixedSize(sizeHint());
}

void QuickSearchActionButton::setTitle(const QString& title)
{
    if (title == text())
        return;
    setText(title);
    setAccessibleName(title);
    updateToolTip();
    setFixedSize(sizeHint());
    update();
}

void QuickSearchActionButton::setDestructive(bool destructive)
{
    QuickSearchPillButtonStyle::setDestructive(*this, destructive);
    update();
}

void QuickSearchActionButton::setHelp(const std::optional<QString>& help)
{
    m_help = help;
    updateToolTip();
}

void QuickSearchActionButton::updateToolTip()
{
    if (m_help)
        setToolTip(*m_help);
    else if (!m_caps.isEmpty())
        setToolTip(text() + QStringLiteral(" (") + m_caps.join(QStringLiteral(" or ")) + QLatin1Char(')'));
    else
        setToolTip(text());
}

QSize QuickSearchActionButton::sizeHint() const
{
    int width = padding + symbolSize + gap + QFontMetrics(font()).horizontalAdvance(text()) + padding;
    for (const QString& cap : m_caps)
        width += gap + keycapWidth(cap);
    return {width, pillHeight};
}

void QuickSearchActionButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QPushButton::enterEvent(event);
}

void QuickSearchActionButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QPushButton::leaveEvent(event);
}

void QuickSearchActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(QuickSearchPillButtonStyle::opacity(isEnabled(), isDown()));
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QuickSearchStyle::paintOutlinedCapsule(painter, capsule, palette());
    QColor foreground = QuickSearchStyle::secondary(palette());
    switch (QuickSearchPillButtonStyle::foreground(isEnabled(), m_hovering, isDown(),
                                                   QuickSearchPillButtonStyle::isDestructive(*this))) {
    case QuickSearchPillButtonStyle::Foreground::primary:
        foreground = QuickSearchStyle::primary(palette());
        break;
    case QuickSearchPillButtonStyle::Foreground::destructive:
        foreground = QuickSearchStyle::destructive(palette());
        break;
    case QuickSearchPillButtonStyle::Foreground::secondary:
        break;
    }
    int x = padding;
    platform::SystemSymbol::paint(painter, QRectF(x, (pillHeight - symbolSize) / 2.0, symbolSize, symbolSize), m_systemImage,
                                  foreground);
    x += symbolSize + gap;
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    painter.setFont(font());
    painter.setPen(foreground);
    painter.drawText(QRect(x, 0, textWidth + 1, pillHeight), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth;
    const QFont capFont = QuickSearchStyle::font(12, QFont::Medium);
    for (const QString& cap : m_caps) {
        x += gap;
        const int width = keycapWidth(cap);
        const QRectF plate(x, (pillHeight - 22) / 2.0, width, 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QuickSearchStyle::keycapFill(palette()));
        painter.drawPath(QuickSearchStyle::roundedRect(plate, 5));
        QuickSearchStyle::strokeInside(painter, plate, 5, QuickSearchStyle::outline(palette()));
        painter.setFont(capFont);
        painter.setPen(QuickSearchStyle::secondary(palette()));
        painter.drawText(plate, Qt::AlignCenter, cap);
        x += width;
    }
}

} // namespace vl::quicksearch
