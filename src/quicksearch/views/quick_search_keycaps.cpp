#include "quicksearch/views/quick_search_keycaps.h"

#include "core/keyboard_shortcut_registry.h"
#include "core/shortcut_display.h"
#include "quicksearch/views/quick_search_style.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>

namespace vl::quicksearch {

QuickSearchKeycap::QuickSearchKeycap(QString key, QWidget* parent)
    : QWidget(parent)
    , m_key(std::move(key))
{
    setObjectName(QStringLiteral("keycap"));
    setAccessibleName(m_key);
    setFont(QuickSearchStyle::font(12, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize QuickSearchKeycap::sizeHint() const
{
    const int textWidth = QFontMetrics(font()).horizontalAdvance(m_key);
    return {std::max(22, textWidth + 2 * 2 + 6), 22};
}

void QuickSearchKeycap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QuickSearchStyle::keycapFill(palette()));
    painter.drawPath(QuickSearchStyle::roundedRect(plate, 5));
    QuickSearchStyle::strokeInside(painter, plate, 5, QuickSearchStyle::outline(palette()));
    painter.setPen(QuickSearchStyle::secondary(palette()));
    painter.setFont(font());
    painter.drawText(plate, Qt::AlignCenter, m_key);
}

QStringList QuickSearchKeycaps::capsOf(const QString& shortcut)
{
    const QString text = shortcut.trimmed();
    if (text.isEmpty())
        return {};
    if (core::KeyboardShortcutRegistry::parsedShortcut(text))
        return {core::ShortcutDisplay::text(text, core::ShortcutScope::inWindow)};
    // Already in the Linux form: "Ctrl+1", "Super+Space", or one key name.
    const bool isLinuxChord = text.contains(QLatin1Char('+')) && text.size() > 1;
    if (isLinuxChord || !text.contains(QLatin1Char(' ')))
        return {text};
    return {};
}

QString QuickSearchKeycaps::spokenLabel(const QString& shortcut)
{
    const QStringList caps = capsOf(shortcut);
    if (caps.isEmpty())
        return QStringLiteral("Shortcut unavailable");
    QString spoken = caps.join(QLatin1Char(' '));
    spoken.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QStringLiteral("Shortcut ") + spoken;
}

QuickSearchKeycaps::QuickSearchKeycaps(const QString& shortcut, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("keycaps"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    for (const QString& cap : capsOf(shortcut))
        row->addWidget(new QuickSearchKeycap(cap, this), 0, Qt::AlignVCenter);
    setAccessibleName(spokenLabel(shortcut));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QStringList QuickSearchKeycaps::caps() const
{
    QStringList caps;
    for (const auto* cap : findChildren<QuickSearchKeycap*>(QString(), Qt::FindDirectChildrenOnly))
        caps.append(cap->key());
    return caps;
}

} // namespace vl::quicksearch
