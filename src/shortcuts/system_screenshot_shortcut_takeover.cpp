#include "shortcuts/system_screenshot_shortcut_takeover.h"

#include "foundation/failure_log.h"

namespace vl::shortcuts {

using platform::DefaultsValue;

namespace {

const foundation::FailureLog& failureLog()
{
    static const foundation::FailureLog instance(QStringLiteral("symbolic-hot-keys"));
    return instance;
}

void recordFailure(const QString& stage, const std::exception& error)
{
    failureLog().record(stage, error);
}

DefaultsValue::Array parameterArray(const std::array<qint64, 3>& parameters)
{
    DefaultsValue::Array array;
    for (qint64 parameter : parameters)
        array.append(DefaultsValue(parameter));
    return array;
}

HotKeyDictionary defaultEntry(const SystemScreenshotShortcutTakeover::SystemShortcut& row)
{
    HotKeyDictionary value;
    value.insert(QStringLiteral("parameters"), DefaultsValue(parameterArray(row.defaultParameters)));
    value.insert(QStringLiteral("type"), DefaultsValue(QStringLiteral("standard")));
    HotKeyDictionary entry;
    entry.insert(QStringLiteral("enabled"), DefaultsValue(true));
    entry.insert(QStringLiteral("value"), DefaultsValue(value));
    return entry;
}

// The entry's parameters when they are an array of integers; otherwise the row's defaults.
std::vector<qint64> parameters(const HotKeyDictionary& entry, const SystemScreenshotShortcutTakeover::SystemShortcut& row)
{
    const std::vector<qint64> fallback(row.defaultParameters.begin(), row.defaultParameters.end());
    const auto value = hotKeyDictionary(entry, QStringLiteral("value"));
    if (!value)
        return fallback;
    const auto member = hotKeyMember(*value, QStringLiteral("parameters"));
    const auto array = member ? member->asArray() : std::nullopt;
    if (!array)
        return fallback;
    std::vector<qint64> numbers;
    for (const DefaultsValue& element : *array) {
        const auto integer = element.asInteger();
        if (!integer)
            return fallback;
        numbers.push_back(*integer);
    }
    return numbers;
}

bool isEnabled(const HotKeyDictionary& entry)
{
    const auto member = hotKeyMember(entry, QStringLiteral("enabled"));
    if (!member)
        return true;
    const auto number = hotKeyNumber(*member);
    return !number || *number != 0;
}

} // namespace

const std::vector<SystemScreenshotShortcutTakeover::SystemShortcut>& SystemScreenshotShortcutTakeover::systemShortcuts()
{
    static const std::vector<SystemShortcut> table{
        {QStringLiteral("28"), {51, 20, 1179648}, QStringLiteral("⇧⌘3")},
        {QStringLiteral("30"), {52, 21, 1179648}, QStringLiteral("⇧⌘4")},
        {QStringLiteral("184"), {53, 23, 1179648}, QStringLiteral("⇧⌘5")},
    };
    return table;
}

SystemScreenshotShortcutTakeover::SystemScreenshotShortcutTakeover(SymbolicHotKeyPreferences& preferences,
                                                                   std::function<HotKeyIds()> takenOver,
                                                                   std::function<void(const HotKeyIds&)> setTakenOver,
                                                                   std::function<HotKeyIds()> leftToMacOS,
                                                                   std::function<void(const HotKeyIds&)> setLeftToMacOS)
    : m_preferences(preferences)
    , m_takenOver(std::move(takenOver))
    , m_setTakenOver(std::move(setTakenOver))
    , m_leftToMacOS(std::move(leftToMacOS))
    , m_setLeftToMacOS(std::move(setLeftToMacOS))
{
}

void SystemScreenshotShortcutTakeover::apply(const std::vector<core::ShortcutBinding>& bindings, bool capabilityOn,
                                             bool takesNewConflicts)
{
    HotKeyDictionary hotKeys;
    try {
        hotKeys = m_preferences.readHotKeys();
    } catch (const std::exception& error) {
        recordFailure(QStringLiteral("screenshot-takeover-read"), error);
        return;
    }

    const HotKeyIds takenAsRead = m_takenOver();
    HotKeyIds taken = takenAsRead;
    HotKeyIds left = m_leftToMacOS();
    const HotKeyIds leftAsRead = left;
    bool changed = false;

    for (const SystemShortcut& row : systemShortcuts()) {
        HotKeyDictionary entry = hotKeyDictionary(hotKeys, row.id).value_or(defaultEntry(row));
        const std::vector<qint64> p = parameters(entry, row);
        bool collides = false;
        if (capabilityOn && p.size() > 2) {
            for (const core::ShortcutBinding& binding : bindings) {
                if (qint64(binding.keyCode) == p[1] && qint64(symbolicHotKeyModifiers(binding.modifiers)) == p[2]) {
                    collides = true;
                    break;
                }
            }
        }
        const bool enabled = isEnabled(entry);
        const bool wasTaken = taken.contains(row.id);
        const auto setEnabled = [&](bool on) {
            entry.insert(QStringLiteral("enabled"), DefaultsValue(on));
            hotKeys.insert(row.id, DefaultsValue(entry));
            changed = true;
        };

        if (!collides) {
            left.erase(row.id);
            if (wasTaken) {
                // Give back only what the application itself switched off.
                setEnabled(true);
                taken.erase(row.id);
            }
        } else if (!enabled) {
            left.erase(row.id);
        } else if (wasTaken) {
            // The user switched it on again while the collision lasts.
            left.erase(row.id);
            setEnabled(false);
        } else if (takesNewConflicts && !left.contains(row.id)) {
            setEnabled(false);
            taken.insert(row.id);
        } else {
            left.insert(row.id);
        }
    }

    if (left != leftAsRead)
        m_setLeftToMacOS(left);
    if (!changed)
        return;
    try {
        m_preferences.writeHotKeys(hotKeys);
        m_preferences.reloadSystemSettings();
        m_setTakenOver(taken);
    } catch (const std::exception& error) {
        recordFailure(QStringLiteral("screenshot-takeover-write"), error);
        // The write may have reached the domain even though applying it failed, so a shortcut
        // switched off here may be off now. Every id that was or was about to be taken stays
        // remembered: the next apply switches a remembered one off again while the collision
        // lasts (when it is still on) and gives it back once it ends. Forgetting one would leave
        // the user's system shortcut off for good.
        HotKeyIds remembered = takenAsRead;
        remembered.insert(taken.begin(), taken.end());
        if (remembered != takenAsRead)
            m_setTakenOver(remembered);
    }
    if (m_didChange)
        m_didChange();
}

QStringList SystemScreenshotShortcutTakeover::hotKeys(const HotKeyIds& ids)
{
    QStringList texts;
    for (const SystemShortcut& row : systemShortcuts()) {
        if (ids.contains(row.id))
            texts.append(row.keyText);
    }
    return texts;
}

} // namespace vl::shortcuts
