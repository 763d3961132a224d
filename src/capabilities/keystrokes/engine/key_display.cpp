#include "capabilities/keystrokes/engine/key_display.h"

#include "capabilities/keystrokes/model/key_display_screen.h"

#include "support/precondition.h"

#include <QPointer>

namespace vl::keystrokes {

using foundation::KeyModifiers;
using Keys = KeyDisplayConfiguration::Keys;

namespace {

constexpr quint16 pauseEscapeKeyCode = 53;
constexpr quint16 pauseSpaceKeyCode = 49;
constexpr quint16 pauseReturnKeyCode = 36;
constexpr quint16 pauseKeypadEnterKeyCode = 76;

// Keys that work the screenshot tool's own choices (cancel, switch to a window, take) and so
// leave the pause in place.
bool keepsScreenshotPause(const foundation::KeyPress& press)
{
    const qint64 others = press.modifiers.rawValue & ~(KeyModifiers::shift | KeyModifiers::capsLock);
    if (others != 0)
        return false;
    return press.keyCode == pauseEscapeKeyCode || press.keyCode == pauseSpaceKeyCode || press.keyCode == pauseReturnKeyCode
           || press.keyCode == pauseKeypadEnterKeyCode;
}

} // namespace

KeyDisplay::KeyDisplay(Seams seams, QObject* parent)
    : QObject(parent)
    , m_seams(std::move(seams))
    , m_systemScreenshotKeys(KeystrokeFilter::screenshotKeys(std::nullopt))
{
    VL_PRECONDITION(m_seams.keys && m_seams.pointer && m_seams.presenter && m_seams.layout && m_seams.clock
                        && m_seams.scheduler,
                    "the key display needs every seam");
    if (!m_seams.secureInput)
        m_seams.secureInput = [] { return false; };
    pointerDisplay = [] { return KeyDisplayScreen::displayUnderPointer(); };

    QPointer<KeyDisplay> weak(this);
    m_seams.keys->onPress() = [weak](const foundation::KeyPress& press) {
        if (weak)
            weak->handlePress(press);
    };
    m_seams.pointer->onSample() = [weak](const platform::PointerEvent& sample) {
        if (weak)
            weak->handleClick(sample);
    };
    m_seams.presenter->onWindowsChange() = [weak] {
        if (weak)
            weak->overlayWindowsChanged();
    };
}

KeyDisplay::~KeyDisplay()
{
    m_seams.keys->onPress() = nullptr;
    m_seams.pointer->onSample() = nullptr;
    m_seams.presenter->onWindowsChange() = nullptr;
    if (m_wakeUp)
        m_wakeUp->cancel();
}

void KeyDisplay::stopEverything()
{
    m_seams.keys->stop();
    m_seams.pointer->stop();
    m_isListening = false;
    m_isWatchingClicks = false;
    m_isPausedForScreenshot = false;
    m_timeline.entries.clear();
    m_timeline.clicks.clear();
    m_fadesUntil.reset();
    if (m_wakeUp) {
        m_wakeUp->cancel();
        m_wakeUp.reset();
    }
    m_seams.presenter->hide();
}

bool KeyDisplay::startPointer()
{
    m_isWatchingClicks = m_seams.pointer->start();
    return m_isWatchingClicks;
}

void KeyDisplay::applyHolds()
{
    const std::optional<KeyDisplayConfiguration> configuration = m_holds.effectiveConfiguration();
    if (!configuration) {
        stopEverything();
        reportShowing();
        return;
    }
    if (!m_isListening)
        m_isListening = m_seams.keys->start();
    // The desktop's screenshot keys (its settings and the keymap's Print key) are read again at the
    // next press, not here: a start with the display on reads no keymap before a key is pressed.
    m_systemScreenshotKeysRead.reset();
    if (configuration->showsClicks && !m_seams.pointer->isRunning()) {
        startPointer();
    } else if (!configuration->showsClicks && m_seams.pointer->isRunning()) {
        m_seams.pointer->stop();
        m_isWatchingClicks = false;
    }
    const KeystrokeTimeline before = m_timeline;
    if (configuration->keys == Keys::shortcutsOnly)
        std::erase_if(m_timeline.entries, [](const KeystrokeTimeline::Entry& entry) { return entry.isTyping; });
    if (!configuration->showsClicks)
        m_timeline.clicks.clear();
    render(m_timeline == before);
    reportShowing();
}

void KeyDisplay::updateShowing()
{
    if (const std::optional<KeyDisplayConfiguration> configuration = m_holds.effectiveConfiguration()) {
        if (!m_isListening)
            m_isListening = m_seams.keys->start();
        if (configuration->showsClicks && !m_seams.pointer->isRunning())
            startPointer();
    }
    reportShowing();
}

void KeyDisplay::reportShowing()
{
    const std::pair<bool, bool> now{isShowing(), m_isListening};
    if (now == m_reported)
        return;
    m_reported = now;
    if (onShowingChange)
        onShowingChange();
}

bool KeyDisplay::clear()
{
    if (m_holds.visibleHolders().empty())
        return false;
    bool answer = !m_timeline.entries.empty() || !m_timeline.clicks.empty();
    if (!answer)
        answer = m_fadesUntil && *m_fadesUntil > m_seams.clock->now();
    m_timeline.entries.clear();
    m_timeline.clicks.clear();
    render(false);
    return answer;
}

void KeyDisplay::pauseForScreenshot()
{
    if (m_holds.visibleHolders().empty())
        return;
    m_isPausedForScreenshot = true;
    m_timeline.entries.clear();
    m_timeline.clicks.clear();
    render(false);
}

void KeyDisplay::render(bool animated)
{
    const std::optional<KeyDisplayConfiguration> configuration = m_holds.effectiveConfiguration();
    if (!configuration)
        return;
    if (!animated)
        m_fadesUntil.reset();
    KeyDisplayContent content;
    content.configuration = *configuration;
    content.entries = m_timeline.entries;
    content.clicks = m_timeline.clicks;
    content.pointerDisplay = m_lastPointerDisplay;
    content.keepsWindowsOnScreen = m_holds.keepsWindowsOnScreen();
    m_seams.presenter->show(content, animated);

    if (m_wakeUp) {
        m_wakeUp->cancel();
        m_wakeUp.reset();
    }
    if (const std::optional<QDateTime> deadline = m_timeline.nextDeadline(configuration->linger)) {
        QPointer<KeyDisplay> weak(this);
        m_wakeUp = m_seams.scheduler->schedule(*deadline, [weak] {
            if (weak)
                weak->expire();
        });
    }
}

void KeyDisplay::handlePress(const foundation::KeyPress& press)
{
    const std::optional<KeyDisplayConfiguration> configuration = m_holds.effectiveConfiguration();
    if (!configuration)
        return;
    if (isScreenshotKey(press.keyCode, press.modifiers)) {
        pauseForScreenshot();
        return;
    }
    if (m_isPausedForScreenshot) {
        if (keepsScreenshotPause(press))
            return;
        m_isPausedForScreenshot = false;
    }
    const std::optional<QString> registeredName =
        registeredShortcutName ? registeredShortcutName(press) : std::optional<QString>();
    if (m_seams.secureInput() || press.isSynthetic)
        return;
    if (configuration->keys != Keys::allKeys && !KeystrokeFilter::isShortcutPress(press.keyCode, press.modifiers)
        && !registeredName)
        return;
    const std::optional<KeystrokeTimeline::Keycaps> caps =
        KeystrokeTimeline::keycaps(press.keyCode, press.modifiers, *m_seams.layout, registeredName.has_value());
    if (!caps)
        return;
    std::optional<QString> name;
    if (configuration->namesActions) {
        name = KeystrokeFilter::entryName(caps->modifiers, caps->key, caps->isShortcut, registeredName,
                                          paletteKeyNames ? paletteKeyNames() : std::nullopt);
    }
    m_lastPointerDisplay = pointerDisplay ? pointerDisplay() : std::nullopt;
    m_timeline.record(caps->modifiers, caps->key, caps->isShortcut, name, m_seams.clock->now(), configuration->linger);
    render(true);
}

void KeyDisplay::handleClick(const platform::PointerEvent& sample)
{
    const std::optional<KeyDisplayConfiguration> configuration = m_holds.effectiveConfiguration();
    if (!configuration || !configuration->showsClicks || m_isPausedForScreenshot)
        return;
    if (sample.kind != platform::PointerEventKind::down || sample.button != platform::PointerButton::left)
        return;
    // Samples and screens share the desktop's coordinates: nothing to turn over.
    m_timeline.addClick(m_seams.clock->now(), QPointF(sample.position));
    render(true);
}

void KeyDisplay::expire()
{
    m_wakeUp.reset();
    const std::optional<KeyDisplayConfiguration> configuration = m_holds.effectiveConfiguration();
    if (!configuration)
        return;
    const KeystrokeTimeline before = m_timeline;
    const QDateTime now = m_seams.clock->now();
    m_timeline.removeExpired(now, configuration->linger);
    if (m_timeline != before)
        m_fadesUntil = now.addMSecs(fadeMilliseconds);
    render(true);
}

void KeyDisplay::overlayWindowsChanged()
{
    const QList<QWidget*> windows = m_seams.presenter->overlayWindows();
    // A handler may add or remove handlers: call a copy.
    const auto handlers = windowHandlers;
    for (const auto& [owner, handler] : handlers) {
        if (handler)
            handler(windows);
    }
}

bool KeyDisplay::isScreenshotKey(quint16 keyCode, const KeyModifiers& modifiers)
{
    const std::vector<core::ShortcutBinding> bindings =
        vellumetScreenshotBindings ? vellumetScreenshotBindings() : std::vector<core::ShortcutBinding>();
    const QDateTime now = m_seams.clock->now();
    if (!m_systemScreenshotKeysRead || m_systemScreenshotKeysRead->msecsTo(now) >= screenshotKeysLifeSeconds * 1000
        || bindings != m_vellumetScreenshotBindingsRead)
        refreshScreenshotKeys(bindings);
    return KeystrokeFilter::isScreenshotKey(keyCode, modifiers, m_systemScreenshotKeys, bindings);
}

void KeyDisplay::refreshScreenshotKeys(const std::optional<std::vector<core::ShortcutBinding>>& bindings)
{
    m_systemScreenshotKeys = KeystrokeFilter::screenshotKeys(symbolicHotKeys ? symbolicHotKeys() : std::nullopt);
    // The desktop's own screenshot key, read with the layout: its code follows the keymap.
    if (const std::optional<quint16> print = m_seams.layout->printScreenKeyCode()) {
        const auto keys = KeystrokeFilter::printScreenKeys(*print);
        m_systemScreenshotKeys.insert(m_systemScreenshotKeys.end(), keys.begin(), keys.end());
    }
    m_systemScreenshotKeysRead = m_seams.clock->now();
    if (bindings)
        m_vellumetScreenshotBindingsRead = *bindings;
    else
        m_vellumetScreenshotBindingsRead =
            vellumetScreenshotBindings ? vellumetScreenshotBindings() : std::vector<core::ShortcutBinding>();
}

} // namespace vl::keystrokes
