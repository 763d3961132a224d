#include "settings/sidebar/settings_account_row.h"

#include "settings/sidebar/settings_sidebar.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_palette.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace vl::settings {

namespace {

// The user's initials in white on a grey gradient circle.
class SettingsAvatar : public QWidget {
public:
    SettingsAvatar(const QString& name, int size, QWidget* parent)
        : QWidget(parent)
        , m_initials(SettingsSidebar::initials(name))
    {
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(rect());
        QLinearGradient gradient(circle.topLeft(), circle.bottomLeft());
        gradient.setColorAt(0, QColor::fromRgbF(0.66f, 0.67f, 0.70f));
        gradient.setColorAt(1, QColor::fromRgbF(0.49f, 0.50f, 0.53f));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(circle);
        painter.setPen(Qt::white);
        painter.setFont(systemFont(width() * 0.38, QFont::DemiBold));
        painter.drawText(circle, Qt::AlignCenter, m_initials);
    }

private:
    QString m_initials;
};

} // namespace

SettingsAccountRow::SettingsAccountRow(SidebarRowSize rowSize, QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("settings.sidebar.account"));
    setFocusPolicy(Qt::NoFocus);
    setFont(systemFont(13));
    const QString name = SettingsSidebar::userName();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 8, 4);
    row->setSpacing(8);
    row->addWidget(new SettingsAvatar(name, avatarSize(rowSize), this), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_name = new SettingsLabel(name, this);
    m_name->setFont(systemFont(13, QFont::Medium));
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_caption = new SettingsLabel(QStringLiteral("Account"), this);
    m_caption->setFont(systemFont(10));
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(m_name);
    texts->addWidget(m_caption);
    row->addLayout(texts, 1);
    setSelected(false);
    setAccessibleName(name + QStringLiteral(", Account"));
}

int SettingsAccountRow::avatarSize(SidebarRowSize rowSize)
{
    switch (rowSize) {
    case SidebarRowSize::small: return 26;
    case SidebarRowSize::large: return 34;
    case SidebarRowSize::medium: break;
    }
    return 30;
}

QString SettingsAccountRow::userName() const
{
    return m_name->text();
}

void SettingsAccountRow::setSelected(bool selected)
{
    m_selected = selected;
    m_name->setColorRule([selected](const QPalette& palette) -> QColor {
        return selected ? QColor(Qt::white) : SettingsPalette::primary(palette);
    });
    m_caption->setColorRule([selected](const QPalette& palette) -> QColor {
        return selected ? QColor(255, 255, 255, 200) : SettingsPalette::secondary(palette);
    });
    update();
}

QSize SettingsAccountRow::sizeHint() const
{
    return layout()->sizeHint();
}

void SettingsAccountRow::paintEvent(QPaintEvent*)
{
    if (!m_selected)
        return;
    QPainter painter(this);
    SettingsSidebarRow::paintSelection(*this, painter);
}

} // namespace vl::settings
