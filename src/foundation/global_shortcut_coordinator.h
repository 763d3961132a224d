#pragma once

// Global hot keys by name. Owners register a ShortcutBinding under a name of their choosing; the
// coordinator keeps what is wanted (desiredRegistrations) apart from what is in force
// (activeIdentifiers), records per name why a registration failed, switches every hot key off
// while the shortcut recorder captures keys, and turns a pressed hot key back into its owner's
// handler on the main thread.
//
// Identifiers are handed out in increasing order from 1 and never reused, so registering a name
// again gives it a new identifier and a press of the old one finds nothing.
//
// Main thread only.
#include "foundation/global_hot_key_registering.h"

#include "core/capability.h"
#include "core/shortcut_binding.h"
#include "platform/input/input_modifiers.h"
#include "platform/input/key_event.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace vl::foundation {

class GlobalShortcutCoordinator : public QObject {
    Q_OBJECT
public:
    struct Registration {
        quint32 identifier = 0;
        core::ShortcutBinding binding;
        std::function<void()> handler;
    };

    // Takes the backend and becomes its handler (the backend holds the coordinator weakly).
    explicit GlobalShortcutCoordinator(std::unique_ptr<GlobalHotKeyRegistering> backend, QObject* parent = nullptr);
    ~GlobalShortcutCoordinator() override;

    // Replaces any registration of the name and makes the new one desired; puts it in force
    // unless suspended. True when it is in force, or waits for the end of a suspension. A name
    // in force with the same keys keeps its hot key and identifier and takes the new handler.
    bool registerShortcut(const QString& name, const core::ShortcutBinding& binding, std::function<void()> handler);
    // Drops the name entirely: its hot key, identifier, desired registration and failure.
    void unregisterShortcut(const QString& name);
    bool isActive(const QString& name) const;
    // Switches every hot key off, keeping what is desired. A second call does nothing.
    void suspendForRecording();
    // Puts every desired registration back in force, in ascending name order (so of two names
    // that the desktop grants only once, the one that sorts first wins). Nothing when not
    // suspended.
    void resumeAfterRecording();

    // Names an owner registers only while one of its states lasts (dictation's cancel shortcut,
    // the recording controls). The owner adds the name before registering it and removes it
    // before unregistering it; the coordinator never adds names itself.
    void insertTransientName(core::Capability owner, const QString& name);
    void removeTransientName(core::Capability owner, const QString& name);
    // Unregisters every name held for the owner, in ascending order, and forgets the owner.
    void releaseTransientShortcuts(core::Capability owner);

    // The message of the last failed activation of each name.
    const std::map<QString, QString>& failures() const { return m_failures; }
    const std::map<QString, Registration>& desiredRegistrations() const { return m_desiredRegistrations; }
    const std::map<QString, quint32>& activeIdentifiers() const { return m_activeIdentifiers; }
    const std::map<quint32, QString>& identifiers() const { return m_identifiers; }
    quint32 nextIdentifier() const { return m_nextIdentifier; }
    const std::map<core::Capability, std::set<QString>>& transientOwners() const { return m_transientOwners; }
    bool isSuspendedForRecording() const { return m_isSuspendedForRecording; }
    GlobalHotKeyRegistering& backend() const { return *m_backend; }

    // The failure text of a binding the desktop refused.
    static QString failureMessage(const core::ShortcutBinding& binding);

Q_SIGNALS:
    void failuresChanged();
    void desiredRegistrationsChanged();
    void activeIdentifiersChanged();
    void nextIdentifierChanged();
    void transientOwnersChanged();
    void isSuspendedForRecordingChanged(bool suspended);

private:
    struct Snapshot;
    Snapshot snapshot() const;
    void emitChanges(const Snapshot& before);
    bool activate(const QString& name);
    void unregisterName(const QString& name);
    void dispatch(quint32 identifier);

    std::map<QString, QString> m_failures;
    std::unique_ptr<GlobalHotKeyRegistering> m_backend;
    std::map<QString, Registration> m_desiredRegistrations;
    std::map<QString, quint32> m_activeIdentifiers;
    std::map<quint32, QString> m_identifiers;
    quint32 m_nextIdentifier = 1;
    std::map<core::Capability, std::set<QString>> m_transientOwners;
    bool m_isSuspendedForRecording = false;
};

// The symbols of the held modifiers in the order ⌃ ⌥ ⇧ ⌘, with no separator; caps lock has none.
QString modifierSymbols(platform::InputModifiers modifiers);

// The binding a recorded key-down makes: the event's key code, the binding mask of control,
// option, shift and command, and a display name of the modifier symbols directly followed by the
// key's name. None without any of those four modifiers, for a key without a stored key code
// (unknown or local, or a redacted one), and for a key that has no name. Keys are named by the small table of the
// recorder (↩ ⇥ Space ⌫ ↖ ⇞ ⌦ ↘ ⇟ ← → ↓ ↑), then by the keyboard-shortcut registry's symbol
// (⎋ for Escape, F1...F20, ⌤ for keypad Enter, ...), then by the printable character the key
// types without modifiers, upper-cased; never by a control character.
std::optional<core::ShortcutBinding> bindingFromKeyDown(const platform::KeyEvent& event);

} // namespace vl::foundation
