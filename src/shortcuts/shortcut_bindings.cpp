#include "shortcuts/shortcut_bindings.h"

#include "core/capability_shortcut_declarations.h"
#include "core/shortcut_display.h"
#include "foundation/preference_migrations.h"
#include "platform/user_defaults.h"
#include "support/coding.h"
#include "support/log.h"

#include <QStringList>

#include <algorithm>

namespace vl::shortcuts {

using core::CapabilityShortcut;
using core::ShortcutBinding;

const QString ShortcutBindings::capabilityShortcutsKey = QStringLiteral("capabilityShortcuts");
const QString ShortcutBindings::windowShortcutsKey = QStringLiteral("windowShortcuts");

namespace {

const support::Log& shortcutBindingsLog()
{
    static const support::Log instance(QStringLiteral("shortcut-bindings"));
    return instance;
}

std::optional<ShortcutBinding> entry(const ShortcutBindingMap& map, const QString& key)
{
    auto found = map.find(key);
    if (found == map.end())
        return std::nullopt;
    return found->second;
}

} // namespace

ShortcutBindings::ShortcutBindings(platform::UserDefaults& defaults, core::PluginCompatibility compatibility,
                                   ShortcutDecodeReporting& reporter, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_compatibility(compatibility)
    , m_reporter(reporter)
{
    bool addedDefaults = false;
    if (auto stored = loadMap(capabilityShortcutsKey, ShortcutDecodeStage::capabilityShortcuts)) {
        auto migrated = foundation::PreferencesMigrations::addNewCapabilityShortcuts(std::move(*stored), m_defaults);
        m_capabilityShortcuts = std::move(migrated.bindings);
        addedDefaults = migrated.changed;
    } else {
        m_capabilityShortcuts = defaultCapabilityShortcuts();
    }
    foundation::PreferencesMigrations::recordKnownCapabilityShortcuts(m_defaults);
    m_windowShortcuts =
        loadMap(windowShortcutsKey, ShortcutDecodeStage::windowShortcuts).value_or(defaultWindowShortcuts());
    if (addedDefaults)
        saveCapabilityShortcuts();
}

std::optional<ShortcutBindingMap> ShortcutBindings::loadMap(const QString& key, ShortcutDecodeStage stage)
{
    const std::optional<platform::DefaultsValue> stored = m_defaults.object(key);
    if (!stored)
        return std::nullopt;
    const std::optional<QByteArray> data = stored->asData();
    if (!data) {
        m_reporter.report(stage, ShortcutDecodeCategory::notData);
        return std::nullopt;
    }
    ShortcutBindingMap map;
    try {
        map = support::decodeJson<ShortcutBindingMap>(*data);
    } catch (const std::exception& error) {
        m_reporter.report(stage, decodeCategory(error));
        return std::nullopt;
    }
    std::erase_if(map, [&](const auto& item) {
        if (foundation::isAcceptableStoredBinding(item.second))
            return false;
        shortcutBindingsLog().error(QStringLiteral("refused stored binding without modifier stage=%1 owner=%2 key_code=%3")
                        .arg(toString(stage), item.first)
                        .arg(item.second.keyCode));
        return true;
    });
    return map;
}

// ---- the maps -------------------------------------------------------------------------------

void ShortcutBindings::setCapabilityShortcuts(const ShortcutBindingMap& map)
{
    const bool changed = map != m_capabilityShortcuts;
    m_capabilityShortcuts = map;
    saveCapabilityShortcuts();
    if (changed)
        Q_EMIT capabilityShortcutsChanged();
}

void ShortcutBindings::setWindowShortcuts(const ShortcutBindingMap& map)
{
    const bool changed = map != m_windowShortcuts;
    m_windowShortcuts = map;
    saveWindowShortcuts();
    if (changed)
        Q_EMIT windowShortcutsChanged();
}

void ShortcutBindings::setMovedShortcuts(const MovedShortcuts& notes)
{
    if (notes == m_movedShortcuts)
        return;
    m_movedShortcuts = notes;
    Q_EMIT movedShortcutsChanged();
}

std::optional<ShortcutBinding> ShortcutBindings::binding(const ShortcutOwner& owner) const
{
    return entry(owner.isWindow() ? m_windowShortcuts : m_capabilityShortcuts, owner.rawValue());
}

void ShortcutBindings::setBinding(const std::optional<ShortcutBinding>& binding, const ShortcutOwner& owner)
{
    ShortcutBindingMap map = owner.isWindow() ? m_windowShortcuts : m_capabilityShortcuts;
    if (binding)
        map.insert_or_assign(owner.rawValue(), *binding);
    else
        map.erase(owner.rawValue());
    if (owner.isWindow())
        setWindowShortcuts(map);
    else
        setCapabilityShortcuts(map);
}

void ShortcutBindings::setCapabilityBinding(const ShortcutBinding& binding, CapabilityShortcut shortcut)
{
    setBinding(binding, ShortcutOwner::capability(shortcut));
}

namespace {

void save(platform::UserDefaults& defaults, const QString& key, const ShortcutBindingMap& map)
{
    QByteArray bytes;
    try {
        bytes = support::encodeJson(map);
    } catch (const support::EncodingError&) {
        // Bindings hold integers and texts only; should encoding fail, the change stays in memory.
        return;
    }
    defaults.set(key, bytes);
}

} // namespace

void ShortcutBindings::saveCapabilityShortcuts()
{
    save(m_defaults, capabilityShortcutsKey, m_capabilityShortcuts);
}

void ShortcutBindings::saveWindowShortcuts()
{
    save(m_defaults, windowShortcutsKey, m_windowShortcuts);
}

ShortcutBindingMap ShortcutBindings::availableCapabilityShortcuts() const
{
    ShortcutBindingMap map;
    for (const auto& [key, value] : m_capabilityShortcuts) {
        const auto shortcut = core::capabilityShortcutFromString(key);
        if (shortcut && !core::isAvailable(*shortcut, m_compatibility.macOSMajorVersion))
            continue;
        map.emplace(key, value);
    }
    return map;
}

ShortcutBindingMap ShortcutBindings::defaultCapabilityShortcuts()
{
    ShortcutBindingMap map;
    for (CapabilityShortcut shortcut : support::allCases<CapabilityShortcut>()) {
        if (auto binding = core::defaultBinding(shortcut))
            map.emplace(toString(shortcut), *binding);
    }
    return map;
}

ShortcutBindingMap ShortcutBindings::defaultWindowShortcuts()
{
    ShortcutBindingMap map;
    for (WindowAction action : support::allCases<WindowAction>()) {
        if (auto binding = defaultBinding(action))
            map.emplace(toString(action), *binding);
    }
    return map;
}

std::optional<ShortcutOwner> ShortcutBindings::ownerUsing(quint32 keyCode, quint32 modifiers,
                                                          const std::optional<ShortcutOwner>& excluded,
                                                          const ShortcutBindingMap& capabilityMap,
                                                          const ShortcutBindingMap& windowMap)
{
    for (const ShortcutOwner& owner : ShortcutOwner::allOwners()) {
        if (owner == excluded)
            continue;
        const auto binding = entry(owner.isWindow() ? windowMap : capabilityMap, owner.rawValue());
        if (binding && binding->keyCode == keyCode && binding->modifiers == modifiers)
            return owner;
    }
    return std::nullopt;
}

// ---- moves between owners -----------------------------------------------------------------

void ShortcutBindings::note(const ShortcutOwner& owner, const ShortcutMove& move)
{
    MovedShortcuts notes = m_movedShortcuts;
    notes.insert_or_assign(owner, move);
    setMovedShortcuts(notes);
}

void ShortcutBindings::removeNote(const ShortcutOwner& owner)
{
    MovedShortcuts notes = m_movedShortcuts;
    notes.erase(owner);
    setMovedShortcuts(notes);
}

void ShortcutBindings::clearOwner(const ShortcutOwner& owner)
{
    setBinding(std::nullopt, owner);
}

std::vector<ShortcutOwner> ShortcutBindings::assign(const std::optional<ShortcutBinding>& binding,
                                                    const ShortcutOwner& owner)
{
    std::vector<ShortcutOwner> taken;
    if (binding) {
        // Each scan starts again from the first owner, so stored data that gave the same shortcut
        // to several owners loses it everywhere.
        while (auto other = ownerUsing(binding->keyCode, binding->modifiers, owner, availableCapabilityShortcuts(),
                                       m_windowShortcuts)) {
            note(*other, ShortcutMove{*this->binding(*other), owner});
            clearOwner(*other);
            taken.push_back(*other);
        }
        // Shortcuts this system cannot use are invisible to the scan above but would come back
        // with the same keys on a newer system.
        for (CapabilityShortcut shortcut : support::allCases<CapabilityShortcut>()) {
            const ShortcutOwner other = ShortcutOwner::capability(shortcut);
            if (other == owner || core::isAvailable(shortcut, m_compatibility.macOSMajorVersion))
                continue;
            const auto held = entry(m_capabilityShortcuts, other.rawValue());
            if (!held || !isSameShortcut(*held, *binding))
                continue;
            note(other, ShortcutMove{*held, owner});
            clearOwner(other);
            taken.push_back(other);
        }
    }
    setBinding(binding, owner);
    removeNote(owner);
    return taken;
}

std::optional<ShortcutMove> ShortcutBindings::movedShortcut(const ShortcutOwner& owner) const
{
    auto found = m_movedShortcuts.find(owner);
    if (found == m_movedShortcuts.end())
        return std::nullopt;
    const auto receiverBinding = binding(found->second.to);
    if (!receiverBinding || !isSameShortcut(*receiverBinding, found->second.binding))
        return std::nullopt;
    return found->second;
}

void ShortcutBindings::takeBinding(const ShortcutOwner& loser, const ShortcutOwner& receiver)
{
    if (auto held = binding(loser))
        note(loser, ShortcutMove{*held, receiver});
    clearOwner(loser);
}

void ShortcutBindings::resolveWindowConflicts()
{
    for (WindowAction action : support::allCases<WindowAction>()) {
        const ShortcutOwner windowOwner = ShortcutOwner::window(action);
        const auto windowBinding = binding(windowOwner);
        if (!windowBinding)
            continue;
        for (CapabilityShortcut shortcut : support::allCases<CapabilityShortcut>()) {
            const ShortcutOwner capabilityOwner = ShortcutOwner::capability(shortcut);
            const auto held = binding(capabilityOwner);
            if (!held || !isSameShortcut(*held, *windowBinding))
                continue;
            note(capabilityOwner, ShortcutMove{*held, windowOwner});
            clearOwner(capabilityOwner);
        }
    }
}

std::vector<ShortcutOwner> ShortcutBindings::restoreWindowDefaults()
{
    std::vector<ShortcutOwner> taken;
    for (CapabilityShortcut shortcut : support::allCases<CapabilityShortcut>()) {
        const ShortcutOwner capabilityOwner = ShortcutOwner::capability(shortcut);
        const auto held = binding(capabilityOwner);
        if (!held)
            continue;
        for (WindowAction action : support::allCases<WindowAction>()) {
            const auto standard = defaultBinding(action);
            if (standard && isSameShortcut(*standard, *held)) {
                takeBinding(capabilityOwner, ShortcutOwner::window(action));
                taken.push_back(capabilityOwner);
                break;
            }
        }
    }
    setWindowShortcuts(defaultWindowShortcuts());
    for (WindowAction action : support::allCases<WindowAction>())
        removeNote(ShortcutOwner::window(action));
    return taken;
}

std::optional<QString> ShortcutBindings::restoreDefaultsNote(const std::vector<ShortcutOwner>& owners,
                                                             const MovedShortcuts& notes)
{
    QStringList parts;
    for (const ShortcutOwner& owner : owners) {
        auto found = notes.find(owner);
        if (found != notes.end())
            parts.append(core::ShortcutDisplay::text(found->second.binding) + QStringLiteral(" from ") + owner.fullTitle());
    }
    if (parts.isEmpty())
        return std::nullopt;
    return QStringLiteral("Restoring the defaults took ") + parts.join(QStringLiteral(", ")) + QStringLiteral(".");
}

void ShortcutBindings::applySyncedShortcuts(const SyncedShortcuts& changes)
{
    // Another machine's data is checked like stored data: an entry that would grab a typed key
    // is ignored and the owner keeps what it has here.
    SyncedShortcuts accepted;
    for (const auto& [owner, value] : changes) {
        if (value && !foundation::isAcceptableStoredBinding(*value)) {
            shortcutBindingsLog().error(QStringLiteral("refused synced binding without modifier owner=%1 key_code=%2")
                            .arg(owner.id())
                            .arg(value->keyCode));
            continue;
        }
        accepted.emplace(owner, value);
    }

    const auto quickSearchDefault = core::defaultBinding(CapabilityShortcut::quickSearch);
    const ShortcutOwner quickSearch = ShortcutOwner::capability(CapabilityShortcut::quickSearch);

    std::vector<std::pair<ShortcutOwner, std::optional<ShortcutBinding>>> ordered(accepted.begin(), accepted.end());
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first.id() < b.first.id(); });

    for (const auto& [owner, value] : ordered) {
        if (!value) {
            setBinding(std::nullopt, owner);
            continue;
        }
        std::vector<ShortcutOwner> conflicting;
        for (const ShortcutOwner& other : ShortcutOwner::allOwners()) {
            if (other == owner || accepted.contains(other))
                continue;
            const auto held = binding(other);
            if (held && isSameShortcut(*held, *value))
                conflicting.push_back(other);
        }
        const bool takesQuickSearchDefault = quickSearchDefault && isSameShortcut(*value, *quickSearchDefault)
            && std::find(conflicting.begin(), conflicting.end(), quickSearch) != conflicting.end();
        if (takesQuickSearchDefault)
            continue;
        for (const ShortcutOwner& other : conflicting)
            clearOwner(other);
        setBinding(*value, owner);
    }
}

} // namespace vl::shortcuts
