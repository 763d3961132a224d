#pragma once

// The one keystroke-display engine. Owners hold it (holds(), then applyHolds() when the holds
// reported a change): the Keystrokes capability while it is on, a screen recording while it
// records. While some holder is visible it runs the key monitor (and the pointer monitor while
// clicks show), turns presses and clicks into timeline entries, hands the content to its presenter
// and lets entries lapse on one timer. It steps aside when a screenshot shortcut is pressed, stays
// blind while secure input is on, never shows the program's own synthetic keys, and tells its
// observers when it starts or stops showing.
//
// What was typed lives only in the timeline and the content handed to the presenter: nothing here
// logs, records or stores a key.
//
// Main thread only; the monitors, the presenter and the scheduler call back on the main thread.
#include "capabilities/keystrokes/model/key_display_holds.h"
#include "capabilities/keystrokes/model/key_display_presenting.h"
#include "capabilities/keystrokes/model/keystroke_filter.h"
#include "capabilities/keystrokes/model/keystroke_timeline.h"

#include "core/shortcut_binding.h"
#include "foundation/key_monitoring.h"
#include "foundation/key_press.h"
#include "platform/input/keyboard_layout_translating.h"
#include "platform/input/pointer_event_monitoring.h"
#include "platform/timers/timer_scheduling.h"
#include "support/clock.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vl::keystrokes {

class KeyDisplay final : public QObject {
    Q_OBJECT
public:
    struct Seams {
        foundation::KeyPressMonitoring* keys = nullptr;
        platform::PointerEventMonitoring* pointer = nullptr;
        KeyDisplayPresenting* presenter = nullptr;
        const platform::KeyboardLayoutTranslating* layout = nullptr;
        const support::Clock* clock = nullptr;
        platform::TimerScheduling* scheduler = nullptr;
        // Whether secure input is on (a password field has the focus); default never.
        std::function<bool()> secureInput;
    };

    // None of the seams is owned; all outlive the engine. The engine sets the monitors' and the
    // presenter's callbacks, each holding it weakly.
    explicit KeyDisplay(Seams seams, QObject* parent = nullptr);
    ~KeyDisplay() override;

    // --- what the composition root sets ---
    // The name of the program's own shortcut for a press; default none.
    std::function<std::optional<QString>(const foundation::KeyPress&)> registeredShortcutName;
    // The Quick Search panel's key names while it is the key window; default none.
    std::function<std::optional<QHash<QString, QString>>()> paletteKeyNames;
    // The program's own screenshot shortcuts; default none.
    std::function<std::vector<core::ShortcutBinding>()> vellumetScreenshotBindings;
    // The system hot keys; none when they cannot be read (the default).
    std::function<std::optional<KeystrokeFilter::HotKeyDictionary>()> symbolicHotKeys;
    // The display under the pointer; default KeyDisplayScreen::displayUnderPointer.
    std::function<std::optional<DisplayID>()> pointerDisplay;
    // Called when showing or listening changes.
    std::function<void()> onShowingChange;
    // Owners that want the overlay windows (a recording keeps them out of its capture).
    std::map<KeyDisplayOwner, std::function<void(const QList<QWidget*>&)>> windowHandlers;

    // --- state ---
    KeyDisplayHolds& holds() { return m_holds; }
    const KeyDisplayHolds& holds() const { return m_holds; }
    const KeystrokeTimeline& timeline() const { return m_timeline; }
    bool isShowing() const { return !m_holds.visibleHolders().empty(); }
    bool isListening() const { return m_isListening; }
    bool isWatchingClicks() const { return m_isWatchingClicks; }
    bool isPausedForScreenshot() const { return m_isPausedForScreenshot; }
    bool hasPendingLapse() const { return m_wakeUp != nullptr; }
    std::optional<QDateTime> fadesUntil() const { return m_fadesUntil; }
    std::optional<QDateTime> systemScreenshotKeysRead() const { return m_systemScreenshotKeysRead; }
    // Set to none so that the next press re-reads the system screenshot keys (after the system's
    // screenshot shortcuts changed).
    void forgetSystemScreenshotKeys() { m_systemScreenshotKeysRead.reset(); }

    // --- operations ---
    // After an owner changed holds(): starts or stops the monitors, trims the timeline, renders or
    // hides, and reports.
    void applyHolds();
    // Starts the monitors the current configuration needs that are not running (never stops one),
    // then reports; at start and whenever the program becomes active.
    void updateShowing();
    // Drops every entry and click at once; whether anything was still on screen (or fading).
    bool clear();
    // Empties the screen and ignores keys until one that is not Esc, Space, Return or Enter.
    void pauseForScreenshot();
    void render(bool animated);
    void handlePress(const foundation::KeyPress& press);
    void handleClick(const platform::PointerEvent& sample);
    void expire();
    void overlayWindowsChanged();
    bool isScreenshotKey(quint16 keyCode, const foundation::KeyModifiers& modifiers);
    void refreshScreenshotKeys(const std::optional<std::vector<core::ShortcutBinding>>& bindings);

    // How long the fade after a lapse lasts.
    static constexpr int fadeMilliseconds = 200;
    // How long the system screenshot keys read stay trusted.
    static constexpr int screenshotKeysLifeSeconds = 10;

private:
    void reportShowing();
    void stopEverything();
    bool startPointer();

    Seams m_seams;
    KeyDisplayHolds m_holds;
    KeystrokeTimeline m_timeline;
    bool m_isListening = false;
    bool m_isWatchingClicks = false;
    bool m_isPausedForScreenshot = false;
    std::pair<bool, bool> m_reported{false, false};
    std::unique_ptr<platform::TimerScheduledAction> m_wakeUp;
    std::optional<DisplayID> m_lastPointerDisplay;
    std::optional<QDateTime> m_fadesUntil;
    std::vector<KeystrokeFilter::ScreenshotKey> m_systemScreenshotKeys;
    std::optional<QDateTime> m_systemScreenshotKeysRead;
    std::vector<core::ShortcutBinding> m_vellumetScreenshotBindingsRead;
};

} // namespace vl::keystrokes
