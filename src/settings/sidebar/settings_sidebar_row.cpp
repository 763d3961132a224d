#include "settings/sidebar/settings_sidebar_row.h"

#include "core/capability_catalog.h"
#include "platform/ui/system_color.h"
#include "settings/sidebar/settings_sidebar.h"
#include "settings/widgets/settings_icon_tile.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_palette.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

namespace vl::settings {

using core::CapabilityCatalog;
using core::SettingsSection;

namespace {

constexpr int rowRadius = 6;

// The attention badge with increased prominence: white digits on a red capsule.
class AttentionBadge : public QWidget {
public:
    AttentionBadge(int count, QWidget* parent)
        : QWidget(parent)
        , m_text(QString::number(count))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFont(systemFont(11, QFont::DemiBold));
        setFixedSize(sizeHint());
    }

    QSize sizeHint() const override
    {
        const int textWidth = QFontMetrics(font()).horizontalAdvance(m_text);
        return QSize(std::max(18, textWidth + 12), 18);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(platform::systemColor(platform::SystemColor::red, palette()));
        const QRectF capsule(rect());
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.setPen(Qt::white);
        painter.drawText(capsule, Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// A sidebar entry for assistive technologies: a button whose value tells a plugin is off.
class SidebarRowAccessible : public QAccessibleWidget {
public:
    explicit SidebarRowAccessible(SettingsSidebarRow* row)
        : QAccessibleWidget(row, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return row()->accessibilityValue();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = row()->isSelected();
        return state;
    }

    QStringList actionNames() const override { return QStringList(pressAction()) + QAccessibleWidget::actionNames(); }

    void doAction(const QString& name) override
    {
        if (name == pressAction())
            row()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    SettingsSidebarRow* row() const { return static_cast<SettingsSidebarRow*>(widget()); }
};

QAccessibleInterface* sidebarRowAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(SettingsSidebarRow::staticMetaObject.className())) {
        if (auto* row = qobject_cast<SettingsSidebarRow*>(object))
            return new SidebarRowAccessible(row);
    }
    return nullptr;
}

SettingsLabel::ColorRule titleColor(const bool& selected, bool isOff)
{
    return [&selected, isOff](const QPalette& palette) -> QColor {
        if (selected)
            return Qt::white;
        return isOff ? SettingsPalette::secondary(palette) : SettingsPalette::primary(palette);
    };
}

} // namespace

SettingsSidebarRow::SettingsSidebarRow(const SettingsSection& section, int attentionCount, bool isOff,
                                       SidebarRowSize rowSize, QWidget* parent)
    : QAbstractButton(parent)
    , m_section(section)
    , m_attentionCount(attentionCount)
    , m_isOff(isOff)
{
    static const bool installed = [] {
        QAccessible::installFactory(&sidebarRowAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);

    setObjectName(QStringLiteral("settings.sidebar.") + section.launchToken);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(rowHeight(rowSize));
    setFont(systemFont(13));

    SettingsLabel::ColorRule tint;
    if (const auto capability = section.capability()) {
        const auto pluginTint = CapabilityCatalog::descriptor(*capability).tint;
        tint = [pluginTint](const QPalette& palette) { return SettingsPalette::tintColor(pluginTint, palette); };
    } else {
        tint = [](const QPalette& palette) { return SettingsPalette::system(platform::SystemColor::gray, palette); };
    }

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 8, 0);
    layout->setSpacing(8);
    m_tile = new SettingsIconTile(section.systemImage(), tint, iconSize(rowSize), this);
    m_tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tile->setOpacity(isOff ? offOpacity : 1.0);
    layout->addWidget(m_tile, 0, Qt::AlignVCenter);
    m_title = new SettingsLabel(section.sidebarTitle(), this);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_title->setColorRule(titleColor(m_selected, m_isOff));
    layout->addWidget(m_title, 1, Qt::AlignVCenter);
    if (attentionCount > 0) {
        m_badge = new AttentionBadge(attentionCount, this);
        layout->addWidget(m_badge, 0, Qt::AlignVCenter);
    }

    const QString label = attentionCount < 1 ? section.sidebarTitle()
                                             : section.sidebarTitle() + QStringLiteral(", ") +
                                                   SettingsSidebar::attentionDescription(attentionCount, section);
    setAccessibleName(label);
}

int SettingsSidebarRow::iconSize(SidebarRowSize rowSize)
{
    switch (rowSize) {
    case SidebarRowSize::small: return 18;
    case SidebarRowSize::large: return 24;
    case SidebarRowSize::medium: break;
    }
    return 20;
}

QString SettingsSidebarRow::accessibilityValue() const
{
    return m_isOff ? QStringLiteral("Off") : QString();
}

void SettingsSidebarRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    m_title->setColorRule(titleColor(m_selected, m_isOff));
    update();
}

QSize SettingsSidebarRow::sizeHint() const
{
    return QSize(layout()->sizeHint().width(), height());
}

void SettingsSidebarRow::paintEvent(QPaintEvent*)
{
    if (!m_selected)
        return;
    QPainter painter(this);
    paintSelection(*this, painter);
}

int SettingsSidebarRow::rowHeight(SidebarRowSize size)
{
    switch (size) {
    case SidebarRowSize::small: return 24;
    case SidebarRowSize::large: return 34;
    case SidebarRowSize::medium: break;
    }
    return 28;
}

void SettingsSidebarRow::paintSelection(QWidget& row, QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SettingsPalette::accent(row.palette()));
    painter.drawRoundedRect(QRectF(row.rect()), rowRadius, rowRadius);
}

} // namespace vl::settings
