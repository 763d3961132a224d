#include "capabilities/keystrokes/module/keystrokes_module.h"

#include "capabilities/keystrokes/engine/key_display.h"
#include "capabilities/keystrokes/keystrokes_descriptor.h"
#include "foundation/global_shortcut_coordinator.h"
#include "platform/ui/system_color.h"
#include "support/precondition.h"

#include <QPointer>

namespace vl::keystrokes {

namespace {

constexpr auto capabilityId = core::Capability::keystrokes;
const QString toggleActionId = QStringLiteral("toggleKeystrokes");

QString shortcutName()
{
    return core::toString(core::CapabilityShortcut::keystrokes);
}

KeyDisplayOwner owner()
{
    return KeyDisplayOwner{QString::fromLatin1(KeystrokesModule::ownerID)};
}

QColor warningTint()
{
    return platform::systemColor(platform::SystemColor::orange, true);
}

} // namespace

KeystrokesModule::KeystrokesModule(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_descriptor(keystrokesDescriptor())
{
    VL_PRECONDITION(m_environment.display != nullptr, "keystrokes: the module needs the key display");
    if (!m_environment.secureInput)
        m_environment.secureInput = [] { return false; };
}

KeystrokesModule::~KeystrokesModule() = default;

bool KeystrokesModule::togglePreference(const QString& key) const
{
    if (!m_environment.preference)
        return false;
    const PreferenceValue value = m_environment.preference(key);
    return value.isBool() && std::get<bool>(value.payload);
}

QString KeystrokesModule::choicePreference(const QString& key) const
{
    if (!m_environment.preference)
        return {};
    const PreferenceValue value = m_environment.preference(key);
    return value.isChoice() ? std::get<QString>(value.payload) : QString();
}

bool KeystrokesModule::showingPreference() const
{
    return togglePreference(QStringLiteral("showing"));
}

KeyDisplayConfiguration KeystrokesModule::configuration() const
{
    using C = KeyDisplayConfiguration;
    C configuration;
    const QString style = choicePreference(QStringLiteral("style"));
    configuration.style = style == u"bezel" ? C::Style::bezel : C::Style::keycaps;
    const QString position = choicePreference(QStringLiteral("position"));
    configuration.position = position == u"bottomLeft"    ? C::Position::bottomLeft
                           : position == u"bottomRight" ? C::Position::bottomRight
                                                         : C::Position::bottomCenter;
    configuration.keys = choicePreference(QStringLiteral("keys")) == u"all" ? C::Keys::allKeys : C::Keys::shortcutsOnly;
    configuration.namesActions = togglePreference(QStringLiteral("namesActions"));
    const QString size = choicePreference(QStringLiteral("size"));
    configuration.size = size == u"small" ? C::Size::small : size == u"large" ? C::Size::large : C::Size::medium;
    // The whole text as a decimal number with "." as its point; anything else keeps 1.5.
    bool read = false;
    const QString duration = choicePreference(QStringLiteral("duration"));
    const double linger = duration.trimmed() == duration ? duration.toDouble(&read) : 0;
    configuration.linger = read ? linger : 1.5;
    configuration.showsClicks = togglePreference(QStringLiteral("showsClicks"));
    configuration.displays.reset();
    configuration.anchor.reset();
    return configuration;
}

bool KeystrokesModule::keysAreShowing() const
{
    KeyDisplay& display = *m_environment.display;
    return !display.holds().visibleHolders().empty() && display.isListening();
}

void KeystrokesModule::applyShowing(bool force)
{
    KeyDisplay& display = *m_environment.display;
    if (!m_isOn) {
        m_appliedShowing.reset();
        release();
        removeMenuBarPart();
        return;
    }
    const bool showing = showingPreference();
    if (force || (m_appliedShowing && *m_appliedShowing != showing)) {
        if (display.holds().setHidden(!showing))
            display.applyHolds();
    }
    m_appliedShowing = showing;
    if (display.holds().hold(owner(), configuration(), false, !showing))
        display.applyHolds();
    display.windowHandlers.erase(owner());
    updateMenuBar();
}

void KeystrokesModule::release()
{
    KeyDisplay& display = *m_environment.display;
    display.windowHandlers.erase(owner());
    if (display.holds().release(owner().id))
        display.applyHolds();
}

void KeystrokesModule::removeMenuBarPart()
{
    if (m_environment.menuBarStatus)
        m_environment.menuBarStatus->removePart(capabilityId);
}

void KeystrokesModule::apply(const app::CapabilityContext& context)
{
    m_isOn = context.isEnabled(capabilityId);
    if (context.shortcuts) {
        const auto binding = context.binding(core::CapabilityShortcut::keystrokes);
        if (m_isOn && binding) {
            context.shortcuts->registerShortcut(shortcutName(), *binding, [self = QPointer(this)] {
                if (self)
                    self->toggle(true);
            });
        } else {
            context.shortcuts->unregisterShortcut(shortcutName());
        }
    }
    applyShowing(false);
}

void KeystrokesModule::didTurnOn(const app::CapabilityContext& context)
{
    (void)context;
    if (m_environment.setPreference)
        m_environment.setPreference(QStringLiteral("showing"), PreferenceValue::boolean(true));
    KeyDisplay& display = *m_environment.display;
    if (display.holds().setHidden(false))
        display.applyHolds();
}

void KeystrokesModule::turnOff(const app::CapabilityContext& context)
{
    (void)context;
    m_isOn = false;
    m_appliedShowing.reset();
    release();
    removeMenuBarPart();
}

void KeystrokesModule::refresh(const app::CapabilityContext& context)
{
    (void)context;
    m_environment.display->updateShowing();
}

int KeystrokesModule::settingsBadgeCount(const app::CapabilityContext& context)
{
    if (!context.isEnabled(capabilityId))
        return 0;
    return context.readiness({capabilityId}).outstandingCount();
}

void KeystrokesModule::toggle(bool announce)
{
    const bool current = m_isOn ? keysAreShowing() : showingPreference();
    setShowing(!current, announce);
}

void KeystrokesModule::setShowing(bool show, bool announce)
{
    if (m_environment.setPreference)
        m_environment.setPreference(QStringLiteral("showing"), PreferenceValue::boolean(show));
    applyShowing(true);
    if (!announce || !m_environment.notices)
        return;
    const QString done = QStringLiteral("checkmark.circle.fill");
    const QString warning = QStringLiteral("exclamationmark.triangle.fill");
    if (!show)
        m_environment.notices->notify(QStringLiteral("Keystrokes hidden"), done, app::NotchNoticePresenting::noticeGreen());
    else if (!m_environment.display->isListening())
        m_environment.notices->notify(QStringLiteral("Keystrokes can't show keys without Key and Pointer Reading"), warning,
                                      warningTint());
    else if (m_environment.secureInput())
        m_environment.notices->notify(QStringLiteral("Keystrokes can't show keys while secure input is on"), warning,
                                      warningTint());
    else
        m_environment.notices->notify(QStringLiteral("Keystrokes shown"), done, app::NotchNoticePresenting::noticeGreen());
}

void KeystrokesModule::updateMenuBar()
{
    if (!m_isOn || !m_environment.menuBarStatus)
        return;
    app::MenuBarItem item;
    item.id = QStringLiteral("keystrokes.showing");
    item.title = QStringLiteral("Show Keystrokes");
    item.isChecked = keysAreShowing();
    item.action = [self = QPointer(this)] {
        if (self)
            self->toggle(false);
    };
    m_environment.menuBarStatus->update(std::nullopt, std::nullopt, {std::move(item)}, false, capabilityId);
}

void KeystrokesModule::perform(const core::PluginAction& action, const app::CapabilityContext& context)
{
    (void)context;
    if (action.id != toggleActionId)
        return;
    toggle(true);
    if (m_isOn && showingPreference() && !m_environment.display->isListening() && m_environment.openSettings)
        m_environment.openSettings(core::SettingsSection(QStringLiteral("keystrokes")));
}

std::optional<QString> KeystrokesModule::actionTitle(const core::PluginAction& action,
                                                     const app::CapabilityContext& context)
{
    (void)context;
    if (action.id != toggleActionId)
        return std::nullopt;
    return keysAreShowing() ? QStringLiteral("Hide Keystrokes") : QStringLiteral("Show Keystrokes");
}

std::shared_ptr<const onboarding::FirstLaunchGuide> KeystrokesModule::setupCard(const app::CapabilityContext& context)
{
    // The onboarding guide lives above the capability libraries; the shell builds none for
    // Keystrokes yet.
    (void)context;
    return nullptr;
}

} // namespace vl::keystrokes
