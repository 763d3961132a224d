#include "capabilities/coach/keycaps/keyboard_keycap.h"

#include "core/keyboard_shortcut_registry.h"
#include "core/shortcut_display.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vl::coach {

KeyboardKeycap::KeyboardKeycap(QString label, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_compact(compact)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont KeyboardKeycap::font() const
{
    QFont font = QWidget::font();
    font.setPixelSize(m_compact ? 11 : 15);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSize KeyboardKeycap::sizeHint() const
{
    const int padding = m_compact ? 4 : 7;
    const int minimum = m_compact ? 20 : 28;
    const int text = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_label)));
    return {std::max(minimum, text + 2 * padding), minimum};
}

void KeyboardKeycap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath cap;
    const double radius = m_compact ? 5 : 6;
    cap.addRoundedRect(QRectF(rect()), radius, radius);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.1);
    painter.fillPath(cap, fill);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, m_label);
}

QStringList ShortcutKeycaps::keys(const QString& shortcut)
{
    const auto parsed = core::KeyboardShortcutRegistry::parsedShortcut(shortcut);
    return parsed ? core::ShortcutDisplay::keys(*parsed, core::ShortcutScope::inWindow) : QStringList();
}

ShortcutKeycaps::ShortcutKeycaps(const QString& shortcut, bool compact, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(compact ? 3 : 6);
    for (const QString& key : keys(shortcut))
        row->addWidget(new KeyboardKeycap(key, compact, this), 0, Qt::AlignVCenter);
    setAccessibleName(core::KeyboardShortcutRegistry::accessibilityLabel(shortcut));
}

} // namespace vl::coach
