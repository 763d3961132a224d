#include "foundation/global_shortcut_coordinator.h"

#include "core/keyboard_shortcut_registry.h"
#include "core/shortcut_display.h"
#include "platform/input/key_translation.h"
#include "support/main_thread.h"
#include "support/precondition.h"

#include <QPointer>

#include <array>

namespace vl::foundation {

struct GlobalShortcutCoordinator::Snapshot {
    std::map<QString, QString> failures;
    std::map<QString, quint32> desired; // name to identifier: a new registration has a new one
    std::map<QString, quint32> active;
    quint32 nextIdentifier;
    std::map<core::Capability, std::set<QString>> transientOwners;
    bool suspended;
};

namespace {

// What one name holds in each map, and the next identifier: registering or unregistering a name
// compares these rather than copies of every map (the window manager registers some thirty
// names as it starts, each of which copied all of them twice).
struct CoordinatorNameState {
    std::optional<QString> failure;
    std::optional<quint32> desired;
    std::optional<quint32> active;
    quint32 nextIdentifier = 0;
};

CoordinatorNameState coordinatorStateOf(const GlobalShortcutCoordinator& coordinator, const QString& name)
{
    CoordinatorNameState state;
    state.nextIdentifier = coordinator.nextIdentifier();
    if (const auto found = coordinator.failures().find(name); found != coordinator.failures().end())
        state.failure = found->second;
    if (const auto found = coordinator.desiredRegistrations().find(name);
        found != coordinator.desiredRegistrations().end())
        state.desired = found->second.identifier;
    if (const auto found = coordinator.activeIdentifiers().find(name); found != coordinator.activeIdentifiers().end())
        state.active = found->second;
    return state;
}

// The signals of the maps whose entry of the name (or the next identifier) is no longer what it
// was.
void emitNameChanges(GlobalShortcutCoordinator& coordinator, const QString& name, const CoordinatorNameState& before)
{
    const CoordinatorNameState after = coordinatorStateOf(coordinator, name);
    if (after.failure != before.failure)
        Q_EMIT coordinator.failuresChanged();
    if (after.desired != before.desired)
        Q_EMIT coordinator.desiredRegistrationsChanged();
    if (after.active != before.active)
        Q_EMIT coordinator.activeIdentifiersChanged();
    if (after.nextIdentifier != before.nextIdentifier)
        Q_EMIT coordinator.nextIdentifierChanged();
}

} // namespace

GlobalShortcutCoordinator::GlobalShortcutCoordinator(std::unique_ptr<GlobalHotKeyRegistering> backend, QObject* parent)
    : QObject(parent)
    , m_backend(std::move(backend))
{
    VL_PRECONDITION(m_backend != nullptr, "the coordinator needs a hot-key backend");
    m_backend->setHandler([coordinator = QPointer(this)](quint32 identifier) {
        if (coordinator)
            coordinator->dispatch(identifier);
    });
}

GlobalShortcutCoordinator::~GlobalShortcutCoordinator()
{
    // The backend may outlive nothing of ours, but its handler must not call into a dead object.
    m_backend->setHandler({});
}

GlobalShortcutCoordinator::Snapshot GlobalShortcutCoordinator::snapshot() const
{
    Snapshot result{m_failures, {}, m_activeIdentifiers, m_nextIdentifier, m_transientOwners,
                    m_isSuspendedForRecording};
    for (const auto& [name, registration] : m_desiredRegistrations)
        result.desired.emplace(name, registration.identifier);
    return result;
}

void GlobalShortcutCoordinator::emitChanges(const Snapshot& before)
{
    const Snapshot after = snapshot();
    if (after.failures != before.failures)
        Q_EMIT failuresChanged();
    if (after.desired != before.desired)
        Q_EMIT desiredRegistrationsChanged();
    if (after.active != before.active)
        Q_EMIT activeIdentifiersChanged();
    if (after.nextIdentifier != before.nextIdentifier)
        Q_EMIT nextIdentifierChanged();
    if (after.transientOwners != before.transientOwners)
        Q_EMIT transientOwnersChanged();
    if (after.suspended != before.suspended)
        Q_EMIT isSuspendedForRecordingChanged(after.suspended);
}

QString GlobalShortcutCoordinator::failureMessage(const core::ShortcutBinding& binding)
{
    return QStringLiteral("Could not register ") + core::ShortcutDisplay::text(binding)
           + QStringLiteral(". Another app or the desktop may already own it.");
}

bool GlobalShortcutCoordinator::registerShortcut(const QString& name, const core::ShortcutBinding& binding,
                                                 std::function<void()> handler)
{
    support::assertMainThread();
    // The same keys for a name whose hot key is in force (the composition applies every
    // capability again after each synced change): the hot key stays as it is, under its
    // identifier, and only its handler is new. Given up and taken again, the desktop delivered a
    // press that came in between to another window, and a press already on its way arrived under
    // an identifier no longer known: the hot key did nothing.
    if (const auto held = m_desiredRegistrations.find(name); held != m_desiredRegistrations.end() && isActive(name)
        && held->second.binding.keyCode == binding.keyCode && held->second.binding.modifiers == binding.modifiers) {
        held->second.binding = binding;
        held->second.handler = std::move(handler);
        return true;
    }
    const CoordinatorNameState before = coordinatorStateOf(*this, name);
    unregisterName(name);
    const quint32 identifier = m_nextIdentifier++;
    m_desiredRegistrations[name] = Registration{identifier, binding, std::move(handler)};
    bool result = true;
    if (!m_isSuspendedForRecording)
        result = activate(name);
    else
        m_failures.erase(name);
    emitNameChanges(*this, name, before);
    return result;
}

void GlobalShortcutCoordinator::unregisterShortcut(const QString& name)
{
    support::assertMainThread();
    const CoordinatorNameState before = coordinatorStateOf(*this, name);
    unregisterName(name);
    emitNameChanges(*this, name, before);
}

bool GlobalShortcutCoordinator::isActive(const QString& name) const
{
    return m_activeIdentifiers.contains(name);
}

void GlobalShortcutCoordinator::suspendForRecording()
{
    support::assertMainThread();
    if (m_isSuspendedForRecording)
        return;
    const Snapshot before = snapshot();
    m_isSuspendedForRecording = true;
    for (const auto& [name, identifier] : m_activeIdentifiers) {
        m_backend->unregisterHotKey(identifier);
        m_identifiers.erase(identifier);
    }
    m_activeIdentifiers.clear();
    emitChanges(before);
}

void GlobalShortcutCoordinator::resumeAfterRecording()
{
    support::assertMainThread();
    if (!m_isSuspendedForRecording)
        return;
    const Snapshot before = snapshot();
    m_isSuspendedForRecording = false;
    // std::map keeps the names in ascending order; collect first, activation edits the maps.
    std::vector<QString> names;
    for (const auto& [name, registration] : m_desiredRegistrations)
        names.push_back(name);
    for (const QString& name : names)
        activate(name);
    emitChanges(before);
}

void GlobalShortcutCoordinator::insertTransientName(core::Capability owner, const QString& name)
{
    if (m_transientOwners[owner].insert(name).second)
        Q_EMIT transientOwnersChanged();
}

void GlobalShortcutCoordinator::removeTransientName(core::Capability owner, const QString& name)
{
    const auto found = m_transientOwners.find(owner);
    if (found == m_transientOwners.end())
        return;
    bool changed = found->second.erase(name) > 0;
    if (found->second.empty()) {
        m_transientOwners.erase(found);
        changed = true;
    }
    if (changed)
        Q_EMIT transientOwnersChanged();
}

void GlobalShortcutCoordinator::releaseTransientShortcuts(core::Capability owner)
{
    support::assertMainThread();
    const auto found = m_transientOwners.find(owner);
    if (found == m_transientOwners.end())
        return;
    const Snapshot before = snapshot();
    const std::set<QString> names = std::move(found->second);
    m_transientOwners.erase(found);
    for (const QString& name : names)
        unregisterName(name);
    emitChanges(before);
}

bool GlobalShortcutCoordinator::activate(const QString& name)
{
    const auto found = m_desiredRegistrations.find(name);
    if (found == m_desiredRegistrations.end())
        return false;
    const Registration& registration = found->second;
    // No stale hot key may hold the identifier.
    m_backend->unregisterHotKey(registration.identifier);
    if (m_backend->registerHotKey(registration.identifier, registration.binding)) {
        m_activeIdentifiers[name] = registration.identifier;
        m_identifiers[registration.identifier] = name;
        m_failures.erase(name);
        return true;
    }
    m_failures[name] = failureMessage(registration.binding);
    return false;
}

void GlobalShortcutCoordinator::unregisterName(const QString& name)
{
    if (const auto active = m_activeIdentifiers.find(name); active != m_activeIdentifiers.end()) {
        m_backend->unregisterHotKey(active->second);
        m_identifiers.erase(active->second);
        m_activeIdentifiers.erase(active);
    }
    m_desiredRegistrations.erase(name);
    m_failures.erase(name);
}

void GlobalShortcutCoordinator::dispatch(quint32 identifier)
{
    const auto name = m_identifiers.find(identifier);
    if (name == m_identifiers.end())
        return;
    const auto registration = m_desiredRegistrations.find(name->second);
    if (registration == m_desiredRegistrations.end() || !registration->second.handler)
        return;
    // A copy: the handler may unregister or replace its own registration.
    const std::function<void()> handler = registration->second.handler;
    handler();
}

namespace {

struct ModifierRow {
    platform::InputModifier modifier;
    const char16_t* symbol;
};

constexpr std::array<ModifierRow, 4> modifierTable{{
    {platform::InputModifier::control, u"⌃"},
    {platform::InputModifier::option, u"⌥"},
    {platform::InputModifier::shift, u"⇧"},
    {platform::InputModifier::command, u"⌘"},
}};

struct KeyName {
    quint16 keyCode;
    const char16_t* name;
};

constexpr std::array<KeyName, 13> keyNameTable{{
    {36, u"↩"},
    {48, u"⇥"},
    {49, u"Space"},
    {51, u"⌫"},
    {115, u"↖"},
    {116, u"⇞"},
    {117, u"⌦"},
    {119, u"↘"},
    {121, u"⇟"},
    {123, u"←"},
    {124, u"→"},
    {125, u"↓"},
    {126, u"↑"},
}};

QString keyName(const platform::KeyEvent& event)
{
    for (const KeyName& entry : keyNameTable) {
        if (entry.keyCode == event.keyCode)
            return QString::fromUtf16(entry.name);
    }
    // Escape, the function keys, keypad Enter and the other named keys show their symbol rather
    // than the control or private-use character they type.
    if (const auto named = core::KeyboardShortcutRegistry::key(event.keyCode))
        return named->renderedSymbol;
    if (const auto printable = core::KeyboardShortcutRegistry::printableKey(event.charactersIgnoringModifiers))
        return printable->renderedSymbol;
    return {};
}

} // namespace

QString modifierSymbols(platform::InputModifiers modifiers)
{
    QString symbols;
    for (const ModifierRow& row : modifierTable) {
        if (modifiers.testFlag(row.modifier))
            symbols += QString::fromUtf16(row.symbol);
    }
    return symbols;
}

std::optional<core::ShortcutBinding> bindingFromKeyDown(const platform::KeyEvent& event)
{
    const quint32 mask = platform::bindingMask(event.modifiers);
    // A local key code names a key of this desktop's keymap only: it must never be stored.
    if (mask == 0 || event.redacted || event.keyCode == platform::KeyEvent::unknownKeyCode
        || platform::KeyTranslation::isLocalKeyCode(event.keyCode))
        return std::nullopt;
    const QString name = keyName(event);
    if (name.isEmpty())
        return std::nullopt;
    return core::ShortcutBinding{event.keyCode, mask, modifierSymbols(event.modifiers) + name};
}

} // namespace vl::foundation
