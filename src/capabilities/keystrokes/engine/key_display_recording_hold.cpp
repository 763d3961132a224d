#include "capabilities/keystrokes/engine/key_display_recording_hold.h"

#include <QWidget>

#include <algorithm>

namespace vl::keystrokes {

KeyDisplayRecordingHold::KeyDisplayRecordingHold(KeyDisplay* display, Sources sources)
    : m_display(display)
    , m_sources(std::move(sources))
{
    if (!m_sources.screens)
        m_sources.screens = &KeyDisplayScreen::all;
}

KeyDisplayRecordingHold::~KeyDisplayRecordingHold() { release(); }

KeyDisplayConfiguration KeyDisplayRecordingHold::recordingConfiguration(
    const std::optional<KeyDisplayConfiguration>& given, const std::set<DisplayID>& displays,
    const std::optional<QRectF>& anchor)
{
    KeyDisplayConfiguration configuration;
    if (given) {
        configuration = *given;
    } else {
        configuration.style = KeyDisplayConfiguration::Style::keycaps;
        configuration.position = KeyDisplayConfiguration::Position::bottomCenter;
        configuration.namesActions = true;
        configuration.size = KeyDisplayConfiguration::Size::medium;
        configuration.linger = 1.5;
    }
    // Typed text never goes into a movie, nor do the display's own click rings (the capture draws
    // the take's rings when it highlights clicks).
    configuration.keys = KeyDisplayConfiguration::Keys::shortcutsOnly;
    configuration.showsClicks = false;
    configuration.displays = displays;
    configuration.anchor = anchor;
    return configuration;
}

std::set<DisplayID> KeyDisplayRecordingHold::displaysOf(const QList<QRect>& frames,
                                                        const std::vector<KeyDisplayScreen>& screens)
{
    std::set<DisplayID> displays;
    for (const QRect& frame : frames) {
        const QRectF wanted(frame);
        const auto same = std::find_if(screens.begin(), screens.end(),
                                       [&](const KeyDisplayScreen& screen) { return screen.frame == wanted; });
        if (same != screens.end()) {
            displays.insert(same->display);
            continue;
        }
        if (const auto display = KeyDisplayScreen::displayAt(screens, wanted.center()))
            displays.insert(*display);
    }
    return displays;
}

void KeyDisplayRecordingHold::hold(const QList<QRect>& screens, const std::optional<QRectF>& anchor)
{
    if (!m_display)
        return;
    const std::optional<KeyDisplayConfiguration> keystrokes =
        m_sources.keystrokesConfiguration ? m_sources.keystrokesConfiguration() : std::nullopt;
    const KeyDisplayConfiguration configuration =
        recordingConfiguration(keystrokes, displaysOf(screens, m_sources.screens()), anchor);
    m_isHolding = true;
    if (m_display->holds().hold(KeyDisplayOwner::screencast(), configuration, true, false))
        m_display->applyHolds();
    m_display->windowHandlers[KeyDisplayOwner::screencast()] =
        [self = QPointer<KeyDisplayRecordingHold>(this)](const QList<QWidget*>& windows) {
            if (self)
                self->windowsChanged(windows);
        };
    // The panels shown now, at once: every handler hears them.
    m_display->overlayWindowsChanged();
}

void KeyDisplayRecordingHold::release()
{
    if (!m_isHolding)
        return;
    m_isHolding = false;
    m_windows.clear();
    if (!m_display)
        return;
    m_display->windowHandlers.erase(KeyDisplayOwner::screencast());
    if (m_display->holds().release(KeyDisplayOwner::screencast().id))
        m_display->applyHolds();
}

bool KeyDisplayRecordingHold::clear()
{
    if (!m_isHolding || !m_display)
        return false;
    return m_display->clear();
}

void KeyDisplayRecordingHold::windowsChanged(const QList<QWidget*>& windows)
{
    QSet<quint32> numbers;
    // Panels the user hid (Keystrokes hides every holder) leave the movie at their next change.
    if (m_display && !m_display->holds().isHidden(KeyDisplayOwner::screencast().id)) {
        for (QWidget* window : windows) {
            if (!window)
                continue;
            const WId id = window->winId();
            if (id >= 1 && id <= 0xffffffffu)
                numbers.insert(quint32(id));
        }
    }
    m_windows = numbers;
    if (onWindowsChange)
        onWindowsChange();
}

} // namespace vl::keystrokes
