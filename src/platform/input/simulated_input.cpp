#include "platform/input/simulated_input.h"

#include "platform/input/key_translation.h"
#include "platform/input/mac_key_code.h"
#include "platform/input/secure_input_state.h"

#include <algorithm>

namespace vl::platform {

class SimulatedInput::HotKeys final : public GlobalHotKeys {
public:
    explicit HotKeys(SimulatedInput& desktop) : m_desktop(desktop) {}
    ~HotKeys() override { m_desktop.ungrabAll(this); }

    bool registerHotKey(quint32 identifier, quint32 keyCode, quint32 modifiers) override
    {
        return m_desktop.grab(this, identifier, keyCode, modifiers);
    }
    void unregisterHotKey(quint32 identifier) override { m_desktop.ungrab(this, identifier); }

    void pressed(quint32 identifier) const { notifyPressed(identifier); }
    void released(quint32 identifier) const { notifyReleased(identifier); }

private:
    SimulatedInput& m_desktop;
};

class SimulatedInput::Monitor final : public InputMonitor {
public:
    explicit Monitor(SimulatedInput& desktop) : m_desktop(desktop) {}
    ~Monitor() override { stop(); }

    bool start() override
    {
        if (m_running)
            return true;
        if (m_desktop.m_monitoringRefused)
            return false;
        m_running = true;
        m_desktop.m_monitors.push_back(this);
        return true;
    }
    void stop() override
    {
        if (!m_running)
            return;
        m_running = false;
        std::erase(m_desktop.m_monitors, this);
    }
    bool isRunning() const override { return m_running; }
    SystemInputTimes systemInputTimes() const override { return m_desktop.m_systemTimes; }

    void key(const KeyEvent& event) const { deliverKey(event); }
    void pointer(const PointerEvent& event) const { deliverPointer(event); }
    void interruption() const { deliverInterruption(); }

private:
    SimulatedInput& m_desktop;
    bool m_running = false;
};

class SimulatedInput::Poster final : public KeyPoster {
public:
    explicit Poster(SimulatedInput& desktop) : m_desktop(desktop) {}
    bool postKeyChord(quint16 keyCode, InputModifiers modifiers) override { return m_desktop.post(keyCode, modifiers); }

private:
    SimulatedInput& m_desktop;
};

SimulatedInput::SimulatedInput(const support::Clock& clock, SecureInputState* secureInput)
    : m_clock(clock)
    , m_secureInput(secureInput)
    , m_ledger(clock)
{
}

SimulatedInput::~SimulatedInput() = default;

std::unique_ptr<GlobalHotKeys> SimulatedInput::createHotKeys()
{
    return std::make_unique<HotKeys>(*this);
}

std::unique_ptr<InputMonitor> SimulatedInput::createMonitor()
{
    return std::make_unique<Monitor>(*this);
}

std::unique_ptr<KeyPoster> SimulatedInput::createKeyPoster()
{
    return std::make_unique<Poster>(*this);
}

SimulatedKey SimulatedInput::usKey(quint16 keyCode, InputModifiers modifiers)
{
    SimulatedKey key{keyCode, modifiers, {}, {}, false, std::nullopt};
    const auto keysym = KeyTranslation::keysymForMacKeyCode(keyCode);
    if (!keysym)
        return key;
    QString base;
    if (*keysym >= 0x20 && *keysym <= 0x7E)
        base = QChar(char16_t(*keysym));
    else if (keyCode == MacKeyCode::returnKey)
        base = QStringLiteral("\r");
    else if (keyCode == MacKeyCode::tab)
        base = QStringLiteral("\t");
    else if (keyCode == MacKeyCode::deleteKey)
        base = QStringLiteral("\b");
    else if (keyCode == MacKeyCode::escape)
        base = QStringLiteral("\x1b");
    key.charactersIgnoringModifiers = base;
    const bool upper = modifiers.testAnyFlags(InputModifier::shift | InputModifier::capsLock);
    key.characters = (upper && base.size() == 1 && base.at(0).isLetter()) ? base.toUpper() : base;
    return key;
}

void SimulatedInput::keyDown(const SimulatedKey& key)
{
    deliverKey(KeyEventKind::down, key);
}

void SimulatedInput::keyUp(const SimulatedKey& key)
{
    deliverKey(KeyEventKind::up, key);
}

void SimulatedInput::typeKey(const SimulatedKey& key)
{
    keyDown(key);
    keyUp(key);
}

void SimulatedInput::pointerDown(PointerButton button, QPoint position, std::optional<std::chrono::milliseconds> timestamp)
{
    deliverPointer(PointerEventKind::down, button, position, timestamp);
}

void SimulatedInput::pointerUp(PointerButton button, QPoint position, std::optional<std::chrono::milliseconds> timestamp)
{
    deliverPointer(PointerEventKind::up, button, position, timestamp);
}

void SimulatedInput::click(PointerButton button, QPoint position)
{
    pointerDown(button, position);
    pointerUp(button, position);
}

void SimulatedInput::noteUndeliveredKeyDown(std::chrono::milliseconds at)
{
    m_systemTimes.keyDown = at;
}

void SimulatedInput::noteUndeliveredPointerDown(PointerButton button, std::chrono::milliseconds at)
{
    if (button == PointerButton::left)
        m_systemTimes.leftMouseDown = at;
    else if (button == PointerButton::right)
        m_systemTimes.rightMouseDown = at;
}

void SimulatedInput::interruptMonitors()
{
    const auto monitors = m_monitors;
    for (Monitor* monitor : monitors)
        monitor->interruption();
}

void SimulatedInput::refuseCombination(quint32 keyCode, quint32 modifiers)
{
    m_refused.insert({keyCode, modifiers & bindingModifierMask});
}

std::vector<SimulatedInput::Grab> SimulatedInput::grabs() const
{
    std::vector<Grab> result;
    for (const GrabEntry& entry : m_grabs)
        result.push_back({entry.identifier, entry.keyCode, entry.modifiers});
    return result;
}

int SimulatedInput::runningMonitorCount() const
{
    return int(m_monitors.size());
}

bool SimulatedInput::grab(HotKeys* owner, quint32 identifier, quint32 keyCode, quint32 modifiers)
{
    ungrab(owner, identifier);
    modifiers &= bindingModifierMask;
    if (m_refused.contains({keyCode, modifiers}))
        return false;
    // As on X11, one client at a time holds a combination.
    const bool taken = std::any_of(m_grabs.begin(), m_grabs.end(), [&](const GrabEntry& entry) {
        return entry.keyCode == keyCode && entry.modifiers == modifiers;
    });
    if (taken)
        return false;
    m_grabs.push_back({owner, identifier, keyCode, modifiers});
    return true;
}

void SimulatedInput::ungrab(HotKeys* owner, quint32 identifier)
{
    std::erase_if(m_grabs, [&](const GrabEntry& entry) { return entry.owner == owner && entry.identifier == identifier; });
    std::erase_if(m_activeGrabs, [&](const auto& item) {
        return item.second.first == owner && item.second.second == identifier;
    });
}

void SimulatedInput::ungrabAll(HotKeys* owner)
{
    std::erase_if(m_grabs, [&](const GrabEntry& entry) { return entry.owner == owner; });
    std::erase_if(m_activeGrabs, [&](const auto& item) { return item.second.first == owner; });
}

bool SimulatedInput::post(quint16 keyCode, InputModifiers modifiers)
{
    m_postedChords.push_back({keyCode, modifiers});
    struct ModifierKey {
        InputModifier modifier;
        quint16 keyCode;
    };
    static constexpr ModifierKey modifierKeys[] = {{InputModifier::control, MacKeyCode::control},
                                                   {InputModifier::option, MacKeyCode::option},
                                                   {InputModifier::shift, MacKeyCode::shift},
                                                   {InputModifier::command, MacKeyCode::command}};
    std::vector<SimulatedKey> steps;
    InputModifiers held;
    for (const ModifierKey& modifierKey : modifierKeys) {
        if (!modifiers.testFlag(modifierKey.modifier))
            continue;
        // A modifier key reports itself held once it is down.
        held |= modifierKey.modifier;
        steps.push_back(usKey(modifierKey.keyCode, held));
    }
    const SimulatedKey mainKey = usKey(keyCode, held);
    for (const SimulatedKey& step : steps) {
        m_ledger.notePosted(step.keyCode, KeyEventKind::down);
        deliverKey(KeyEventKind::down, step);
    }
    m_ledger.notePosted(keyCode, KeyEventKind::down);
    deliverKey(KeyEventKind::down, mainKey);
    m_ledger.notePosted(keyCode, KeyEventKind::up);
    deliverKey(KeyEventKind::up, mainKey);
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        m_ledger.notePosted(step->keyCode, KeyEventKind::up);
        deliverKey(KeyEventKind::up, *step);
    }
    return true;
}

void SimulatedInput::deliverKey(KeyEventKind kind, const SimulatedKey& key)
{
    KeyEvent event;
    event.kind = kind;
    event.keyCode = key.keyCode;
    event.modifiers = key.modifiers;
    event.characters = key.characters;
    event.charactersIgnoringModifiers = key.charactersIgnoringModifiers;
    event.isRepeat = key.isRepeat;
    event.timestamp = key.timestamp ? key.timestamp : std::optional(m_clock.elapsed());
    event.isSynthetic = m_ledger.takeMatching(key.keyCode, kind);
    if (kind == KeyEventKind::down)
        m_systemTimes.keyDown = event.timestamp;
    if (m_secureInput && m_secureInput->isEnabled())
        markSecureInput(event);

    // Hot keys: a press of a grabbed combination fires its owner; the release goes to the owner
    // whose grab the press activated, whatever is held by then.
    std::optional<std::pair<HotKeys*, quint32>> hotKey;
    if (kind == KeyEventKind::down) {
        const quint32 mask = bindingMask(key.modifiers);
        for (const GrabEntry& entry : m_grabs) {
            if (entry.keyCode == key.keyCode && entry.modifiers == mask) {
                hotKey = {entry.owner, entry.identifier};
                m_activeGrabs[key.keyCode] = *hotKey;
                break;
            }
        }
    } else if (const auto active = m_activeGrabs.find(key.keyCode); active != m_activeGrabs.end()) {
        hotKey = active->second;
        m_activeGrabs.erase(active);
    }

    const auto monitors = m_monitors;
    for (Monitor* monitor : monitors) {
        // A handler may stop another monitor on the way.
        if (std::find(m_monitors.begin(), m_monitors.end(), monitor) != m_monitors.end())
            monitor->key(event);
    }
    if (hotKey) {
        const bool stillGrabbed = std::any_of(m_grabs.begin(), m_grabs.end(), [&](const GrabEntry& entry) {
            return entry.owner == hotKey->first && entry.identifier == hotKey->second;
        });
        if (!stillGrabbed)
            return;
        if (kind == KeyEventKind::down)
            hotKey->first->pressed(hotKey->second);
        else
            hotKey->first->released(hotKey->second);
    }
}

void SimulatedInput::deliverPointer(PointerEventKind kind, PointerButton button, QPoint position,
                                    std::optional<std::chrono::milliseconds> timestamp)
{
    PointerEvent event;
    event.kind = kind;
    event.button = button;
    event.buttonNumber = button == PointerButton::left ? 1 : button == PointerButton::right ? 3 : 2;
    event.position = position;
    event.timestamp = timestamp ? timestamp : std::optional(m_clock.elapsed());
    if (kind == PointerEventKind::down)
        noteUndeliveredPointerDown(button, *event.timestamp);
    const auto monitors = m_monitors;
    for (Monitor* monitor : monitors) {
        if (std::find(m_monitors.begin(), m_monitors.end(), monitor) != m_monitors.end())
            monitor->pointer(event);
    }
}

} // namespace vl::platform
