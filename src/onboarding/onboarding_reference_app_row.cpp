#include "onboarding/onboarding_reference_app_row.h"

#include "permissions/conflicting_app_detector.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_labeled_content.h"
#include "settings/widgets/settings_row_label.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vl::onboarding {

OnboardingReferenceAppRow::OnboardingReferenceAppRow(permissions::ConflictDetector& conflicts,
                                                     permissions::ReferenceApp app, QWidget* parent)
    : QWidget(parent)
    , m_app(app)
{
    setObjectName(QStringLiteral("onboarding.referenceApp"));
    const QString name = permissions::displayName(app);
    auto* label = new settings::SettingsRowLabel(name + QStringLiteral(" is running and uses the same shortcuts."));
    auto* button = new settings::SettingsButton(QStringLiteral("Quit %1").arg(name));
    button->setObjectName(QStringLiteral("onboarding.quit"));
    m_quit = button;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new settings::SettingsLabeledContent(label, button));
    QPointer<permissions::ConflictDetector> detector(&conflicts);
    connect(button, &QAbstractButton::clicked, this, [detector, app] {
        if (detector)
            detector->quit(app);
    });
}

} // namespace vl::onboarding
