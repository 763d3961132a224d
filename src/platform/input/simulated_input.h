#pragma once

// The input backend of the simulated desktop, driven by tests (and used when there is no display):
// the test presses keys and clicks; registered hot keys whose combination matches fire; every
// running monitor sees the events. It records the grabs in force and the chords the program
// posted, and delivers posted chords back through its monitors, marked synthetic through the same
// ledger the X11 backend uses.
//
// Everything happens synchronously on the calling (main) thread. The backend must outlive every
// object it created.
#include "platform/input/input_backend.h"
#include "platform/input/synthetic_event_ledger.h"

#include "support/clock.h"

#include <QPointer>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vl::platform {

class SecureInputState;

// A key as the simulated desktop presses it.
struct SimulatedKey {
    quint16 keyCode = 0;
    InputModifiers modifiers;
    QString characters;
    QString charactersIgnoringModifiers;
    bool isRepeat = false;
    // When it happened; none takes the clock's time at the press.
    std::optional<std::chrono::milliseconds> timestamp;

    friend bool operator==(const SimulatedKey&, const SimulatedKey&) = default;
};

class SimulatedInput final : public InputBackend {
public:
    // A grab in force.
    struct Grab {
        quint32 identifier = 0;
        quint32 keyCode = 0;
        quint32 modifiers = 0; // binding mask
        friend bool operator==(const Grab&, const Grab&) = default;
    };
    // A chord the program posted.
    struct PostedChord {
        quint16 keyCode = 0;
        InputModifiers modifiers;
        friend bool operator==(const PostedChord&, const PostedChord&) = default;
    };

    // `secureInput` (optional) is read at every delivered key event.
    explicit SimulatedInput(const support::Clock& clock, SecureInputState* secureInput = nullptr);
    ~SimulatedInput() override;

    InputBackendKind kind() const override { return InputBackendKind::simulated; }
    std::unique_ptr<GlobalHotKeys> createHotKeys() override;
    std::unique_ptr<InputMonitor> createMonitor() override;
    std::unique_ptr<KeyPoster> createKeyPoster() override;
    const support::Clock* eventClock() const override { return &m_clock; }

    // The key of a US layout: characters from the key's base symbol (upper-cased with shift or
    // caps lock for letters, empty for keys without a printable symbol).
    static SimulatedKey usKey(quint16 keyCode, InputModifiers modifiers = {});

    // --- the desktop's side ---
    void keyDown(const SimulatedKey& key);
    void keyUp(const SimulatedKey& key);
    // keyDown, then keyUp.
    void typeKey(const SimulatedKey& key);
    void pointerDown(PointerButton button, QPoint position = {}, std::optional<std::chrono::milliseconds> timestamp = {});
    void pointerUp(PointerButton button, QPoint position = {}, std::optional<std::chrono::milliseconds> timestamp = {});
    // pointerDown, then pointerUp.
    void click(PointerButton button, QPoint position = {});
    // The desktop saw an event that reached no monitor (it counts in systemInputTimes only).
    void noteUndeliveredKeyDown(std::chrono::milliseconds at);
    void noteUndeliveredPointerDown(PointerButton button, std::chrono::milliseconds at);
    // Every running monitor is told that events may have been lost.
    void interruptMonitors();
    // While set, monitors refuse to start (no permission to listen).
    void setMonitoringRefused(bool refused) { m_monitoringRefused = refused; }
    // Another client holds the combination: registering it fails.
    void refuseCombination(quint32 keyCode, quint32 modifiers);

    // --- what the program did ---
    std::vector<Grab> grabs() const;
    const std::vector<PostedChord>& postedChords() const { return m_postedChords; }
    int runningMonitorCount() const;
    SyntheticEventLedger& ledger() { return m_ledger; }

private:
    class HotKeys;
    class Monitor;
    class Poster;
    friend class HotKeys;
    friend class Monitor;
    friend class Poster;

    struct GrabEntry {
        HotKeys* owner;
        quint32 identifier;
        quint32 keyCode;
        quint32 modifiers;
    };

    bool grab(HotKeys* owner, quint32 identifier, quint32 keyCode, quint32 modifiers);
    void ungrab(HotKeys* owner, quint32 identifier);
    void ungrabAll(HotKeys* owner);
    bool post(quint16 keyCode, InputModifiers modifiers);
    void deliverKey(KeyEventKind kind, const SimulatedKey& key);
    void deliverPointer(PointerEventKind kind, PointerButton button, QPoint position,
                        std::optional<std::chrono::milliseconds> timestamp);

    const support::Clock& m_clock;
    QPointer<SecureInputState> m_secureInput;
    SyntheticEventLedger m_ledger;
    std::vector<GrabEntry> m_grabs;
    std::set<std::pair<quint32, quint32>> m_refused;
    // The grab a pressed key activated, by key code, so its release goes to the same owner.
    std::map<quint16, std::pair<HotKeys*, quint32>> m_activeGrabs;
    std::vector<Monitor*> m_monitors;
    std::vector<PostedChord> m_postedChords;
    SystemInputTimes m_systemTimes;
    bool m_monitoringRefused = false;
};

} // namespace vl::platform
