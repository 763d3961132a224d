#include "onboarding/onboarding_quick_search.h"

#include "core/capability_shortcut.h"
#include "core/shortcut_display.h"
#include "core/system_settings_page.h"
#include "foundation/shell_preferences.h"
#include "onboarding/onboarding_app_model.h"
#include "onboarding/onboarding_intro.h"
#include "onboarding/onboarding_reference_app_row.h"
#include "onboarding/onboarding_try_row.h"
#include "permissions/conflicting_app_detector.h"
#include "platform/ui/system_color.h"
#include "settings/widgets/divided_rows.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_note.h"
#include "settings/widgets/settings_palette.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vl::onboarding {

using shortcuts::SpotlightShortcutConflictStatus;

namespace {

settings::SettingsButton* openKeyboardShortcutsButton(OnboardingAppModel& model, QWidget* parent)
{
    auto* button = new settings::SettingsButton(QStringLiteral("Open Keyboard Shortcuts…"), false, parent);
    button->setObjectName(QStringLiteral("onboarding.openKeyboardShortcuts"));
    QObject::connect(button, &QAbstractButton::clicked, &model,
                     [&model] { model.openSystemSettings(core::SystemSettingsPage::keyboardShortcuts()); });
    return button;
}

} // namespace

OnboardingQuickSearch::OnboardingQuickSearch(OnboardingAppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("onboarding.page.quickSearch"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new OnboardingIntro(core::Capability::quickSearch, this));
    m_group = new settings::SettingsGroup(std::nullopt, std::nullopt, nullptr, this);
    column->addWidget(m_group);
    m_notes = new QWidget(this);
    auto* notes = new QVBoxLayout(m_notes);
    notes->setContentsMargins(0, 0, 0, 0);
    notes->setSpacing(8);
    column->addWidget(m_notes);

    rebuildGroup();
    rebuildNotes();
    connect(&model, &OnboardingAppModel::spotlightStatusChanged, this, &OnboardingQuickSearch::update);
    connect(&model, &OnboardingAppModel::changed, this, &OnboardingQuickSearch::update);
    connect(&model.conflicts(), &permissions::ConflictDetector::runningBundleIdentifiersChanged, this,
            &OnboardingQuickSearch::update);
    connect(&model.shellPreferences(), &foundation::ShellPreferences::setupProgressChanged, this,
            &OnboardingQuickSearch::update);
}

// The try hint names an application every Linux desktop has: a terminal.
QString OnboardingQuickSearch::tryHint(const std::optional<QString>& bindingName)
{
    if (bindingName)
        return QStringLiteral("Press ") + *bindingName + QStringLiteral(" and type “term”.");
    return QStringLiteral("Click Try It and type “term”.");
}

QString OnboardingQuickSearch::takeoverNote(const QString& bindingName)
{
    return QStringLiteral("Takes over desktop search’s ") + bindingName +
           QStringLiteral(". To give it back, turn on desktop search’s shortcut in Settings › Keyboard › "
                          "Keyboard Shortcuts.");
}

QString OnboardingQuickSearch::noteText() const
{
    return m_note ? m_note->text() : QString();
}

void OnboardingQuickSearch::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_didAppear)
        return;
    m_didAppear = true;
    m_model.takeOverSpotlight();
    m_model.conflicts().refresh();
}

QString OnboardingQuickSearch::groupKey() const
{
    const auto binding = m_model.capabilityBinding(core::CapabilityShortcut::quickSearch);
    const auto app = m_model.runningConflictingApp(OnboardingStep::quickSearch());
    return (binding ? binding->displayName : QString()) + QLatin1Char('|') +
           (app ? permissions::toString(*app) : QString());
}

void OnboardingQuickSearch::update()
{
    if (groupKey() != m_groupKey)
        rebuildGroup();
    rebuildNotes();
}

void OnboardingQuickSearch::rebuildGroup()
{
    m_group->rows()->clear();
    m_groupKey = groupKey();
    const auto binding = m_model.capabilityBinding(core::CapabilityShortcut::quickSearch);
    QPointer<OnboardingAppModel> model(&m_model);
    m_tryRow = new OnboardingTryRow(tryHint(binding ? std::optional(core::ShortcutDisplay::text(*binding)) : std::nullopt), [model] {
        if (model)
            model->openQuickSearch();
    });
    m_group->addRow(m_tryRow);
    if (const auto app = m_model.runningConflictingApp(OnboardingStep::quickSearch()))
        m_group->addRow(new OnboardingReferenceAppRow(m_model.conflicts(), *app));
}

void OnboardingQuickSearch::rebuildNotes()
{
    const SpotlightShortcutConflictStatus status = m_model.spotlightStatus();
    const auto binding = m_model.capabilityBinding(core::CapabilityShortcut::quickSearch);
    QString key;
    if (status.kind == SpotlightShortcutConflictStatus::Kind::unavailable)
        key = QStringLiteral("unavailable:") + status.manualRecovery;
    else if (m_model.shellPreferences().setupProgress().tookCommandSpace && binding)
        key = QStringLiteral("took:") + binding->displayName;
    if (key == m_notesKey && m_notesBuilt)
        return;
    m_notesKey = key;
    m_notesBuilt = true;
    m_note = nullptr;
    auto* layout = static_cast<QVBoxLayout*>(m_notes->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    m_notes->setVisible(!key.isEmpty());
    if (key.isEmpty())
        return;

    auto* buttons = new QWidget(m_notes);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (status.kind == SpotlightShortcutConflictStatus::Kind::unavailable) {
        m_note = new settings::SettingsNote(status.manualRecovery, [](const QPalette& palette) {
            return settings::SettingsPalette::system(platform::SystemColor::orange, palette);
        });
        layout->addWidget(m_note);
        row->addWidget(openKeyboardShortcutsButton(m_model, buttons));
        auto* checkAgain = new settings::SettingsButton(QStringLiteral("Check Again"), false, buttons);
        checkAgain->setObjectName(QStringLiteral("onboarding.checkAgain"));
        QPointer<OnboardingAppModel> model(&m_model);
        connect(checkAgain, &QAbstractButton::clicked, this, [model] {
            if (model)
                model->takeOverSpotlight();
        });
        row->addWidget(checkAgain);
    } else {
        m_note = new settings::SettingsNote(takeoverNote(core::ShortcutDisplay::text(*binding)));
        layout->addWidget(m_note);
        row->addWidget(openKeyboardShortcutsButton(m_model, buttons));
    }
    row->addStretch(1);
    layout->addWidget(buttons);
}

} // namespace vl::onboarding
