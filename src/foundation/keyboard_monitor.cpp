#include "foundation/keyboard_monitor.h"

#include "platform/input/mac_key_code.h"
#include "support/log.h"
#include "support/main_thread.h"

#include <algorithm>

namespace vl::foundation {

namespace {

// A modifier key by itself: the desktop reports its press as a key-down, where the design's
// system reports only a change of the flags.
bool isModifierKey(quint16 keyCode)
{
    namespace K = platform::MacKeyCode;
    for (const quint16 modifier : {K::command, K::rightCommand, K::shift, K::rightShift, K::option, K::rightOption,
                                   K::control, K::rightControl, K::capsLock, K::function}) {
        if (keyCode == modifier)
            return true;
    }
    return false;
}

const support::Log& monitorLog()
{
    static const support::Log instance(QStringLiteral("keyboard-monitor"));
    return instance;
}

// What a key-down reports as typed at most, in UTF-16 code units.
constexpr qsizetype maximumTypedLength = 8;

// Keeps a handler call from destroying the monitor whose callback is running.
class DeliveryScope {
public:
    DeliveryScope(int& depth, std::vector<std::unique_ptr<platform::InputMonitor>>& retired)
        : m_depth(depth)
        , m_retired(retired)
    {
        ++m_depth;
    }
    ~DeliveryScope()
    {
        if (--m_depth == 0)
            m_retired.clear();
    }

private:
    int& m_depth;
    std::vector<std::unique_ptr<platform::InputMonitor>>& m_retired;
};

} // namespace

TypedKey typedKey(const platform::KeyEvent& event)
{
    using platform::InputModifier;
    if (event.isSynthetic || event.duringSecureInput)
        return TypedKey::reset();
    if (event.modifiers.testAnyFlags(InputModifier::control | InputModifier::command))
        return TypedKey::reset();
    if (event.keyCode == platform::MacKeyCode::deleteKey)
        return event.modifiers.testFlag(InputModifier::option) ? TypedKey::reset() : TypedKey::deleteBackward();
    QString text = event.characters.left(maximumTypedLength);
    // Never end on half a surrogate pair.
    if (!text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
    if (!text.isEmpty() && !platform::containsControlCharacter(text))
        return TypedKey::characters(text);
    return TypedKey::reset();
}

KeyTypingMonitor::KeyTypingMonitor(platform::InputBackend& backend, const support::Clock& clock)
    : m_backend(backend)
    , m_clock(clock)
{
}

KeyTypingMonitor::~KeyTypingMonitor()
{
    stop();
}

bool KeyTypingMonitor::start()
{
    support::assertMainThread();
    stop();
    if (m_monitor) {
        if (m_delivering > 0)
            m_retired.push_back(std::move(m_monitor));
        m_monitor.reset();
    }
    auto monitor = m_backend.createMonitor();
    monitor->setKeyHandler([this](const platform::KeyEvent& event) { handleKey(event); });
    monitor->setPointerHandler([this](const platform::PointerEvent& event) { handlePointer(event); });
    monitor->setInterruptionHandler([this] {
        DeliveryScope scope(m_delivering, m_retired);
        giveReset();
    });
    if (!monitor->start())
        return false;
    m_monitor = std::move(monitor);
    return true;
}

void KeyTypingMonitor::stop()
{
    // The stopped monitor stays until the next start: it still knows what the desktop saw.
    if (m_monitor)
        m_monitor->stop();
}

bool KeyTypingMonitor::isRunning() const
{
    return m_monitor && m_monitor->isRunning();
}

bool KeyTypingMonitor::isMissingKeys() const
{
    if (!m_lastKeyUptime || !m_monitor)
        return false;
    const platform::SystemInputTimes times = m_monitor->systemInputTimes();
    for (const auto& time : {times.keyDown, times.leftMouseDown, times.rightMouseDown}) {
        if (time && *time - *m_lastKeyUptime > missingKeysMargin)
            return true;
    }
    return false;
}

void KeyTypingMonitor::giveReset()
{
    if (m_onKey) {
        const KeyHandler handler = m_onKey;
        handler(TypedKey::reset());
    }
}

void KeyTypingMonitor::handleKey(const platform::KeyEvent& event)
{
    if (event.kind != platform::KeyEventKind::down)
        return;
    DeliveryScope scope(m_delivering, m_retired);
    // A key that typed text during secure input is not reported at all: its key code alone could
    // tell a password.
    if (m_onPress && !event.redacted) {
        const PressHandler handler = m_onPress;
        KeyPress press{event.keyCode, KeyModifiers::from(event.modifiers), event.isRepeat, event.isSynthetic};
        if (event.timestamp)
            press.age = std::max(m_clock.elapsed() - *event.timestamp, std::chrono::milliseconds(0));
        handler(press);
    }
    bool stale = false;
    std::chrono::milliseconds age{0};
    m_lastKeyUptime = event.timestamp;
    if (event.timestamp) {
        age = m_clock.elapsed() - *event.timestamp;
        stale = age > staleKeyAge;
    }
    // A modifier pressed by itself types nothing and changes nothing for typing listeners: the
    // Shift before a keyword's capital is part of typing it.
    if (m_onKey && !isModifierKey(event.keyCode)) {
        const KeyHandler handler = m_onKey;
        // Said once for a run of late keys: a keyword typed then is not expanded, and why should
        // not be a guess.
        if (stale && !m_keysCameLate)
            monitorLog().info(QStringLiteral("typed keys came late; not read as typing age=%1ms").arg(age.count()));
        m_keysCameLate = stale;
        handler(stale ? TypedKey::reset() : typedKey(event));
    }
}

void KeyTypingMonitor::handlePointer(const platform::PointerEvent& event)
{
    if (event.kind != platform::PointerEventKind::down)
        return;
    DeliveryScope scope(m_delivering, m_retired);
    giveReset();
}

} // namespace vl::foundation
