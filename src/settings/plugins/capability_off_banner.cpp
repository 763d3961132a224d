#include "settings/plugins/capability_off_banner.h"

#include "core/capability_catalog.h"
#include "platform/ui/system_symbol.h"
#include "settings/settings_app_model.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_palette.h"
#include "settings/widgets/settings_row_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace vl::settings {

using core::CapabilityCatalog;

namespace {

class PowerSymbol : public QWidget {
public:
    explicit PowerSymbol(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(22, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        platform::SystemSymbol::paint(painter, QRectF(rect()), QStringLiteral("power.circle.fill"),
                                      SettingsPalette::system(platform::SystemColor::orange, palette()));
    }
};

} // namespace

CapabilityOffBanner::CapabilityOffBanner(SettingsAppModel& model, core::Capability capability, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_capability(capability)
{
    setObjectName(QStringLiteral("capability.offBanner.") + toString(capability));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    connect(&model, &SettingsAppModel::changed, this, &CapabilityOffBanner::rebuild);
    rebuild();
}

void CapabilityOffBanner::rebuild()
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    while (QLayoutItem* item = row->takeAt(0)) {
        // Later, not now: the "Turn On" button may be the one whose click led here.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const bool off = !m_model.isEnabled(m_capability);
    setVisible(off);
    if (!off)
        return;
    const QString title = CapabilityCatalog::title(m_capability);
    const auto requirement = CapabilityCatalog::requirementText(m_capability, m_model.compatibility().macOSMajorVersion);
    row->addWidget(new PowerSymbol(this), 0, Qt::AlignVCenter);
    QString why = QStringLiteral("Its shortcuts and features don't work until you turn it on.");
    if (requirement && !CapabilityCatalog::descriptor(m_capability).isAvailable)
        why = QStringLiteral("This version of Vellumet does not carry its work yet, so it can't be turned on.");
    else if (requirement)
        why = QStringLiteral("It needs a newer system than this computer has, so it can't be turned on.");
    row->addWidget(new SettingsRowLabel(title + QStringLiteral(" is turned off"), why, this), 1);
    row->addSpacing(12);
    const QString raw = toString(m_capability);
    if (requirement) {
        auto* text = new SettingsLabel(*requirement, this);
        text->setFont(systemFont(13, QFont::DemiBold));
        text->setColorRule(&SettingsPalette::secondary);
        text->setObjectName(QStringLiteral("capability.offBanner.requirement.") + raw);
        row->addWidget(text, 0, Qt::AlignVCenter);
    } else {
        auto* turnOn = new SettingsButton(QStringLiteral("Turn On"), true, this);
        turnOn->setAccessibleName(QStringLiteral("Turn On ") + title);
        turnOn->setObjectName(QStringLiteral("capability.offBanner.turnOn.") + raw);
        connect(turnOn, &QAbstractButton::clicked, this, [this] { m_model.setCapability(m_capability, true); });
        row->addWidget(turnOn, 0, Qt::AlignVCenter);
    }
}

void CapabilityOffBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor orange = SettingsPalette::system(platform::SystemColor::orange, palette());
    QColor fill = orange;
    fill.setAlphaF(0.12f);
    QColor border = orange;
    border.setAlphaF(0.35f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
}

} // namespace vl::settings
