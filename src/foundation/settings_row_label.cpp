#include "foundation/settings_row_label.h"

#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace vl::foundation {

SettingsRowLabel::SettingsRowLabel(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
    , m_subtitle(new QLabel(subtitle, this))
{
    setObjectName(QStringLiteral("settings.rowLabel"));
    setAccessibleName(title);
    setAccessibleDescription(subtitle);

    m_title->setObjectName(QStringLiteral("settings.rowLabel.title"));
    m_subtitle->setObjectName(QStringLiteral("settings.rowLabel.subtitle"));
    // Paths and other subtitles are shown as they are, never interpreted as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setTextInteractionFlags(Qt::TextSelectableByMouse);

    QFont secondary = m_subtitle->font();
    secondary.setPointSizeF(secondary.pointSizeF() * 0.85);
    m_subtitle->setFont(secondary);
    QPalette dimmed = m_subtitle->palette();
    dimmed.setColor(QPalette::WindowText, dimmed.color(QPalette::PlaceholderText));
    m_subtitle->setPalette(dimmed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
}

QString SettingsRowLabel::title() const
{
    return m_title->text();
}

QString SettingsRowLabel::subtitle() const
{
    return m_subtitle->text();
}

} // namespace vl::foundation
