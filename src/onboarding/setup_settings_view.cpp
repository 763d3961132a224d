#include "onboarding/setup_settings_view.h"

#include "onboarding/onboarding_app_model.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_hero.h"
#include "settings/widgets/settings_labeled_content.h"
#include "settings/widgets/settings_row_label.h"

#include <QPointer>

namespace vl::onboarding {

SetupSettingsView::SetupSettingsView(OnboardingAppModel& model, QWidget* parent)
    : SettingsPage(parent)
{
    setObjectName(QStringLiteral("settings.detail.setup"));
    setNavigationTitle(QStringLiteral("Setup"));
    addContent(new settings::SettingsHero(settings::SettingsHero::Icon::app(), QStringLiteral("Setup"),
                                          QStringLiteral("Go through first-time setup again whenever you like.")));
    auto* group = new settings::SettingsGroup;
    auto* button = new settings::SettingsButton(QStringLiteral("Run Setup Again…"));
    button->setObjectName(QStringLiteral("settings.setup.runAgain"));
    m_runAgain = button;
    QPointer<OnboardingAppModel> guarded(&model);
    connect(button, &QAbstractButton::clicked, this, [guarded] {
        if (guarded)
            guarded->runSetupAgain();
    });
    group->addRow(new settings::SettingsLabeledContent(
        new settings::SettingsRowLabel(QStringLiteral("First-time setup"),
                                       QStringLiteral("Choose your plugins, allow the permissions they need, and try each one.")),
        button));
    addContent(group);
}

} // namespace vl::onboarding
