#pragma once

// Lets a feature claim key-down events inside the application's own windows (the recording
// overlay's drawing keys, for example), where its global shortcuts do not arrive. While at least
// one claim exists an application-wide event filter offers every key-down to the claims, oldest
// first; a claim that answers with a handler takes the event: the handler runs and no window sees
// the key. Other key handling of the application asks claimingHandler() first, so a claimed key is
// never handled twice. Only this application's events are ever seen.
//
// Key codes and modifiers are in the program's stored form (macOS virtual key codes, Carbon
// modifier bits). Main thread only.
#include "platform/input/input_modifiers.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;

namespace vl::app {

class OwnWindowKeyClaims : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;
    // Answers a handler for the keys it claims, an empty function otherwise.
    using Claim = std::function<Handler(quint16 keyCode, platform::InputModifiers modifiers)>;

    // The shared instance, created on first use; it filters the application's events.
    static OwnWindowKeyClaims& shared();

    // `monitorsEvents` false: never installs the event filter (tests of the claim list alone).
    explicit OwnWindowKeyClaims(bool monitorsEvents = true, QObject* parent = nullptr);
    ~OwnWindowKeyClaims() override;

    // Replaces the owner's claim and moves it to the end; starts monitoring.
    void claim(const QString& owner, Claim claim);
    // Removes the owner's claim; stops monitoring with the last one.
    void release(const QString& owner);
    // The handler of the oldest claim that answers; empty when none does.
    Handler claimingHandler(quint16 keyCode, platform::InputModifiers modifiers) const;

    std::vector<QString> owners() const;
    bool isMonitoring() const { return m_monitoring; }

    // The stored form of a Qt key event: its macOS key code (none for keys the program has no
    // code for) and modifiers.
    static std::optional<quint16> macKeyCode(const QKeyEvent& event);
    static platform::InputModifiers modifiers(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installMonitor();
    void removeMonitor();

    struct Entry {
        QString owner;
        Claim claim;
    };
    std::vector<Entry> m_claims;
    bool m_monitoring = false;
    const bool m_monitorsEvents;
};

} // namespace vl::app
