#include "settings/widgets/settings_label.h"

#include <QApplication>
#include <QEvent>

namespace vl::settings {

SettingsLabel::SettingsLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    // Inside a button a label would otherwise take the button's text role and ignore our colour.
    setForegroundRole(QPalette::WindowText);
}

void SettingsLabel::setColorRule(ColorRule rule)
{
    m_rule = std::move(rule);
    applyColor();
}

void SettingsLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        applyColor();
}

void SettingsLabel::applyColor()
{
    if (m_applying || !m_rule)
        return;
    m_applying = true;
    // The rule reads the surroundings' palette, not our own (which holds the last result).
    const QPalette surroundings = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    QPalette own = palette();
    const QColor color = m_rule(surroundings);
    for (auto group : {QPalette::Active, QPalette::Inactive})
        own.setColor(group, QPalette::WindowText, color);
    QColor dimmed = color;
    dimmed.setAlphaF(color.alphaF() * 0.45f);
    own.setColor(QPalette::Disabled, QPalette::WindowText, dimmed);
    setPalette(own);
    m_applying = false;
}

} // namespace vl::settings
