#pragma once

// What a settings row needs of the shortcut recorder: start capturing the next key for one owner
// (a shortcut's identifier), cancel, clear an owner's shortcut, and the observable state it shows
// in its hotkey field. The shortcut recorder of the shortcut bindings implements it; the recorder
// decides what a key means (Escape cancels, Delete without modifiers clears, a key needs a
// modifier, conflicts) and saves the binding; the row only shows the outcome.
//
// Main thread only.
#include "core/shortcut_binding.h"

#include <QObject>
#include <QString>

#include <optional>

namespace vl::settings {

class ShortcutRecording : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Stops any other recording, then captures keys for `owner`.
    virtual void startRecording(const QString& owner) = 0;
    // Ends a recording in progress without changing a binding; nothing when idle.
    virtual void cancelRecording() = 0;
    // Removes the binding of `owner` and saves.
    virtual void clearShortcut(const QString& owner) = 0;

    // The owner being recorded; none while idle.
    virtual std::optional<QString> recordingOwner() const = 0;
    // While recording: the symbols of the modifier keys held, in the order Control, Option, Shift,
    // Command; empty otherwise.
    virtual QString liveModifiers() const = 0;

    bool isRecording(const QString& owner) const { return recordingOwner() == owner; }

Q_SIGNALS:
    // recordingOwner() or liveModifiers() changed.
    void stateChanged();
    // A recording ended with a new binding (saved) for the owner.
    void shortcutRecorded(const QString& owner, const vl::core::ShortcutBinding& binding);
    // The owner's binding was removed (Delete while recording, or clearShortcut).
    void shortcutCleared(const QString& owner);
    // A recording ended without a change (Escape, cancelRecording, another recording started).
    void recordingCancelled(const QString& owner);
};

} // namespace vl::settings
