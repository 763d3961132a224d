#include "quicksearch/views/quick_search_pill_button_style.h"

#include "platform/ui/system_symbol.h"
#include "quicksearch/views/quick_search_style.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace vl::quicksearch {

namespace {

constexpr const char* destructiveProperty = "vlDestructive";
constexpr const char* symbolProperty = "systemImage";

// Lives on the button: paints it, keeps its size and follows the pointer.
class PillPainter final : public QObject {
public:
    PillPainter(const QuickSearchPillButtonStyle& style, QAbstractButton& button)
        : QObject(&button)
        , style(style)
        , m_button(button)
    {
        setObjectName(QStringLiteral("vlPillPainter"));
    }

    QuickSearchPillButtonStyle style;

    void resize()
    {
        m_button.setFont(QuickSearchStyle::font(style.fontSize(), QFont::Medium));
        const int height = style.height();
        if (style.isCircular) {
            m_button.setFixedSize(height, height);
            return;
        }
        const QFontMetrics metrics(m_button.font());
        int width = metrics.horizontalAdvance(m_button.text()) + 2 * style.horizontalPadding();
        if (hasIcon())
            width += iconSize() + 6;
        m_button.setFixedSize(width, height);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
            paint();
            return true;
        case QEvent::Enter:
            m_hovering = true;
            m_button.update();
            break;
        case QEvent::Leave:
            m_hovering = false;
            m_button.update();
            break;
        case QEvent::FontChange:
            break;
        case QEvent::DynamicPropertyChange:
        case QEvent::EnabledChange:
            m_button.update();
            break;
        default:
            break;
        }
        return false;
    }

    bool isHovering() const { return m_hovering; }

private:
    QString symbol() const { return m_button.property(symbolProperty).toString(); }
    bool hasIcon() const { return (style.showsIcon || style.isCircular) && (!symbol().isEmpty() || !m_button.icon().isNull()); }
    int iconSize() const { return style.fontSize() + 2; }

    void paint()
    {
        QPainter painter(&m_button);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool enabled = m_button.isEnabled();
        const bool pressed = m_button.isDown();
        painter.setOpacity(QuickSearchPillButtonStyle::opacity(enabled, pressed));
        // The shadow needs room below: the capsule keeps 0.5 inside the button.
        const QRectF capsule = QRectF(m_button.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QuickSearchStyle::paintOutlinedCapsule(painter, capsule, m_button.palette());
        QColor foreground;
        switch (QuickSearchPillButtonStyle::foreground(enabled, m_hovering, pressed,
                                                       QuickSearchPillButtonStyle::isDestructive(m_button))) {
        case QuickSearchPillButtonStyle::Foreground::primary:
            foreground = QuickSearchStyle::primary(m_button.palette());
            break;
        case QuickSearchPillButtonStyle::Foreground::destructive:
            foreground = QuickSearchStyle::destructive(m_button.palette());
            break;
        case QuickSearchPillButtonStyle::Foreground::secondary:
            foreground = QuickSearchStyle::secondary(m_button.palette());
            break;
        }
        const int icon = iconSize();
        if (style.isCircular) {
            const QRectF box(capsule.center().x() - icon / 2.0, capsule.center().y() - icon / 2.0, icon, icon);
            paintIcon(painter, box, foreground);
            return;
        }
        painter.setFont(m_button.font());
        const QFontMetrics metrics(m_button.font());
        const int textWidth = metrics.horizontalAdvance(m_button.text());
        const int total = textWidth + (hasIcon() ? icon + 6 : 0);
        qreal x = capsule.center().x() - total / 2.0;
        if (hasIcon()) {
            paintIcon(painter, QRectF(x, capsule.center().y() - icon / 2.0, icon, icon), foreground);
            x += icon + 6;
        }
        painter.setPen(foreground);
        painter.drawText(QRectF(x, capsule.top(), textWidth + 1, capsule.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         m_button.text());
    }

    void paintIcon(QPainter& painter, const QRectF& box, const QColor& color)
    {
        if (!symbol().isEmpty())
            platform::SystemSymbol::paint(painter, box, symbol(), color);
        else
            m_button.icon().paint(&painter, box.toRect());
    }

    QAbstractButton& m_button;
    bool m_hovering = false;
};

} // namespace

void QuickSearchPillButtonStyle::apply(QAbstractButton& button) const
{
    auto* painter = button.findChild<PillPainter*>(QStringLiteral("vlPillPainter"), Qt::FindDirectChildrenOnly);
    if (!painter) {
        painter = new PillPainter(*this, button);
        button.installEventFilter(painter);
    }
    painter->style = *this;
    button.setAttribute(Qt::WA_Hover);
    button.setCursor(Qt::ArrowCursor);
    painter->resize();
}

void QuickSearchPillButtonStyle::setDestructive(QAbstractButton& button, bool destructive)
{
    button.setProperty(destructiveProperty, destructive);
}

bool QuickSearchPillButtonStyle::isDestructive(const QAbstractButton& button)
{
    return button.property(destructiveProperty).toBool();
}

const QuickSearchPillButtonStyle* QuickSearchPillButtonStyle::of(const QAbstractButton& button)
{
    const auto* painter =
        button.findChild<PillPainter*>(QStringLiteral("vlPillPainter"), Qt::FindDirectChildrenOnly);
    return painter ? &painter->style : nullptr;
}

qreal QuickSearchPillButtonStyle::opacity(bool enabled, bool pressed)
{
    if (!enabled)
        return 0.45;
    return pressed ? 0.8 : 1.0;
}

QuickSearchPillButtonStyle::Foreground QuickSearchPillButtonStyle::foreground(bool enabled, bool hovered,
                                                                              bool pressed, bool destructive)
{
    if (enabled && (hovered || pressed))
        return destructive ? Foreground::destructive : Foreground::primary;
    return Foreground::secondary;
}

} // namespace vl::quicksearch
