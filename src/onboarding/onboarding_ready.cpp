#include "onboarding/onboarding_ready.h"

#include "core/system_settings_page.h"
#include "onboarding/onboarding_app_model.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_hero.h"
#include "settings/widgets/settings_labeled_content.h"
#include "settings/widgets/settings_row_label.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vl::onboarding {

OnboardingReady::OnboardingReady(OnboardingAppModel& model, const std::vector<core::Capability>& plugins,
                                 bool leavesPluginsOff, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("onboarding.page.ready"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_hero = new settings::SettingsHero(settings::SettingsHero::Icon::app(), QStringLiteral("Vellumet is ready"),
                                        leavesPluginsOff
                                            ? QStringLiteral("It’s in the tray, where you can turn on more plugins.")
                                            : QStringLiteral("It’s in the tray."));
    column->addWidget(m_hero);

    const auto changes = model.setupChanges(plugins);
    if (changes.empty())
        return;
    m_changes = new settings::SettingsGroup(
        model.isRunningSetupAgain() ? QStringLiteral("What Vellumet changes") : QStringLiteral("What changed"),
        std::nullopt, nullptr, this);
    QPointer<OnboardingAppModel> guarded(&model);
    for (const auto& change : changes) {
        auto* label = new settings::SettingsRowLabel(change.title, change.detail);
        if (!change.opensKeyboardShortcuts) {
            m_changes->addRow(label);
            continue;
        }
        auto* button = new settings::SettingsButton(QStringLiteral("Open Keyboard Shortcuts…"));
        button->setObjectName(QStringLiteral("onboarding.openKeyboardShortcuts"));
        connect(button, &QAbstractButton::clicked, this, [guarded] {
            if (guarded)
                guarded->openSystemSettings(core::SystemSettingsPage::keyboardShortcuts());
        });
        m_changes->addRow(new settings::SettingsLabeledContent(label, button));
    }
    column->addWidget(m_changes);
}

} // namespace vl::onboarding
