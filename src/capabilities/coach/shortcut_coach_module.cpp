#include "capabilities/coach/shortcut_coach_module.h"

#include "capabilities/coach/shortcut_coach_descriptor.h"
#include "capabilities/coach/shortcut_coach_log.h"

#include "shortcuts/coaching_event_coding.h"

#include "onboarding/first_launch_guide.h"

#include "core/shortcut_display.h"
#include "support/log.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vl::coach {

using shortcuts::CoachingEvent;

ShortcutCoachModule::ShortcutCoachModule(Environment environment)
    : m_descriptor(shortcutCoachDescriptor())
    , m_environment(std::move(environment))
    , m_self(std::make_shared<ShortcutCoachModule*>(this))
{
    m_tab = std::make_unique<ShortcutCoachTabContent>(m_descriptor.paletteTab->tab, *m_environment.history,
                                                      m_environment.isOn);
    const std::weak_ptr<ShortcutCoachModule*> weak = m_self;
    m_environment.detector->setOnEvent([weak](const CoachingEvent& event) {
        if (const auto held = weak.lock(); held && *held)
            (*held)->receive(event);
    });
    refreshStatus();
}

ShortcutCoachModule::~ShortcutCoachModule()
{
    *m_self = nullptr;
    m_environment.detector->setOnEvent({});
    m_environment.detector->stop();
}

void ShortcutCoachModule::refreshStatus()
{
    // Off, the coach reads no permission: reading accessibility starts the accessibility bus.
    if (isOn())
        m_status.refresh(*m_environment.detector);
    else
        m_status.showStopped();
}

app::NotchCoachPresentation ShortcutCoachModule::presentation(const CoachingEvent& event)
{
    return {event.actionTitle, event.applicationName, core::KeyboardShortcutRegistry::keycaps(event.shortcut),
            event.actionTitle + QStringLiteral(", ") + event.applicationName + QStringLiteral(", ")
                + core::KeyboardShortcutRegistry::accessibilityLabel(event.shortcut)};
}

void ShortcutCoachModule::receive(const CoachingEvent& event)
{
    const std::weak_ptr<ShortcutCoachModule*> weak = m_self;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, event] {
            if (const auto held = weak.lock(); held && *held)
                (*held)->handle(event);
        },
        Qt::QueuedConnection);
}

void ShortcutCoachModule::handle(const CoachingEvent& event)
{
    if (!isOn())
        return;
    try {
        m_environment.history->record(event);
    } catch (const foundation::JSONFileStoreError&) {
        // A history a later version wrote stays untouched; the hint still shows.
    } catch (const std::exception& error) {
        // The hint is held back so that what the user sees matches what the history keeps.
        shortcutCoachFailureLog().record(QStringLiteral("history-write"), error);
        return;
    }
    if (m_environment.coachTips)
        m_environment.coachTips->showCoachTip(presentation(event), hintSeconds);
    // What the user was shown; the action and the application are the user's own business.
    static const support::Log log(QStringLiteral("shortcut-coach"));
    log.info(QStringLiteral("hint shown action=%1 application=%2 keys=%3")
                 .arg(support::privateValue(event.actionTitle), support::privateValue(event.applicationName),
                      core::ShortcutDisplay::text(event.shortcut, core::ShortcutScope::inWindow)));
}

QString ShortcutCoachModule::accessibilitySwitchOffText()
{
    return QStringLiteral("The desktop’s accessibility switch is off: other programs show Shortcut Coach their menus "
                          "only while it is on.");
}

void ShortcutCoachModule::sendTestSuggestion()
{
    if (m_environment.coachTips)
        m_environment.coachTips->showCoachTip(presentation(shortcuts::exampleCoachingEvent()), hintSeconds);
}

app::CapabilityPresentation ShortcutCoachModule::presentation() const
{
    app::CapabilityPresentation result;
    if (m_environment.settingsPage) {
        const std::weak_ptr<ShortcutCoachModule*> weak = m_self;
        result.settingsPage = [weak, make = m_environment.settingsPage]() -> QWidget* {
            const auto held = weak.lock();
            return held && *held ? make(**held) : nullptr;
        };
    }
    return result;
}

void ShortcutCoachModule::apply(const app::CapabilityContext& context)
{
    if (context.isEnabled(core::Capability::keyboardShortcutter))
        m_environment.detector->start();
    else
        m_environment.detector->stop();
    refreshStatus();
}

void ShortcutCoachModule::turnOff(const app::CapabilityContext& context)
{
    (void)context;
    m_environment.detector->stop();
    if (m_environment.coachTips && m_environment.coachTips->isShowingCoach())
        m_environment.coachTips->dismiss();
    refreshStatus();
}

void ShortcutCoachModule::refresh(const app::CapabilityContext& context)
{
    (void)context;
    ManualActionDetector& detector = *m_environment.detector;
    if (isOn()) {
        const bool missing = !detector.permissions().missingPermissions().empty();
        const DetectorStatus::Kind kind = detector.operationalStatus().kind;
        if ((kind != DetectorStatus::Kind::stopped && missing) || kind != DetectorStatus::Kind::monitoring)
            detector.start();
    }
    refreshStatus();
}

int ShortcutCoachModule::settingsBadgeCount(const app::CapabilityContext& context)
{
    if (!context.isEnabled(core::Capability::keyboardShortcutter) || !context.permissionReadiness)
        return 0;
    return context.permissionReadiness({core::Capability::keyboardShortcutter}).outstandingCount();
}

std::shared_ptr<const onboarding::FirstLaunchGuide> ShortcutCoachModule::setupCard(const app::CapabilityContext& context)
{
    (void)context;
    auto guide = std::make_shared<onboarding::FirstLaunchGuide>();
    guide->tryHint = QStringLiteral("Click File › Save in any app.");
    const std::weak_ptr<ShortcutCoachModule*> weak = m_self;
    guide->tryIt = [weak] {
        if (const auto held = weak.lock(); held && *held)
            (*held)->sendTestSuggestion();
    };
    guide->result = [] { return std::optional<QString>(); };
    if (m_environment.accessibilityEnabled && !m_environment.accessibilityEnabled())
        guide->notes << accessibilitySwitchOffText() + QStringLiteral(" Turn it on with Turn On Accessibility in "
                                                                      "Settings › Shortcut Coach.");
    return guide;
}

} // namespace vl::coach
