#include "settings/widgets/settings_search_field.h"

#include "platform/ui/system_symbol.h"
#include "settings/widgets/settings_palette.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace vl::settings {

namespace {

class MagnifyingGlass : public QWidget {
public:
    explicit MagnifyingGlass(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(14, 14);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        platform::SystemSymbol::paint(painter, QRectF(rect()), QStringLiteral("magnifyingglass"),
                                      SettingsPalette::secondary(palette()));
    }
};

} // namespace

SettingsSearchField::SettingsSearchField(const QString& prompt, const QString& identifier, QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
{
    setObjectName(identifier);
    setAccessibleName(prompt);
    setFixedHeight(29);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    row->addWidget(new MagnifyingGlass(this), 0, Qt::AlignVCenter);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(prompt);
    m_edit->setFont(systemFont(13));
    m_edit->setAccessibleName(prompt);
    // The field's own fill shows through the text field.
    QPalette transparent = m_edit->palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(transparent);
    m_edit->setAutoFillBackground(false);
    row->addWidget(m_edit, 1);
    connect(m_edit, &QLineEdit::textChanged, this, &SettingsSearchField::textChanged);
}

QString SettingsSearchField::text() const
{
    return m_edit->text();
}

void SettingsSearchField::setText(const QString& text)
{
    m_edit->setText(text);
}

void SettingsSearchField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, SettingsPalette::fieldFill(palette()));
    painter.setPen(QPen(SettingsPalette::primary(palette(), 0.08), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
}

} // namespace vl::settings
