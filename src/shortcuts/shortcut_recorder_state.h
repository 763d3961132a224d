#pragma once

// Records a new global shortcut for one settings row by pressing it.
//
// While it records, the global hot keys are suspended and every key-down inside the application
// goes to the recorder: Escape cancels; Delete alone clears the row's shortcut; a press without
// Control, Option, Shift or Command is refused with a text under the row; any other press is
// captured. A capture that another owner already uses is not saved: recording ends, the hot keys
// come back, and the binding waits as a pending replacement until the user chooses Replace (which
// checks again who uses it) or Cancel. A new pending replacement is announced.
//
// Two process-wide tables hold recorders weakly: those recording and those with a pending
// replacement; the settings window's Escape handling reads them.
//
// When the application stops being active, cancelRecordings() ends every recording (the shell
// calls it on resigning active): the hot keys come back at that moment, and a recorder left
// recording would on return let a hot key fire instead of recording the press.
//
// Main thread only.
#include "core/shortcut_binding.h"
#include "shortcuts/local_key_event_monitoring.h"
#include "shortcuts/pending_shortcut_replacement.h"
#include "shortcuts/shortcut_owner.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vl::shortcuts {

class ShortcutSettings;

// What the recorder takes from the root model when it starts.
struct ShortcutRecorderModel {
    ShortcutSettings* shortcutSettings = nullptr;
    // Posts a spoken announcement (ShortcutRecorderState::postAnnouncement in production).
    std::function<void(const QString&)> announce;
};

class ShortcutRecorderState final : public QObject {
    Q_OBJECT

public:
    // The refusal text of a press without a modifier.
    static const QString modifierRequiredText;

    explicit ShortcutRecorderState(LocalKeyEventMonitoring& monitors, QObject* parent = nullptr);
    // A recorder that goes away while recording gives the hot keys back.
    ~ShortcutRecorderState() override;

    // ---- observed state -----------------------------------------------------------------------
    const std::optional<QString>& identifier() const { return m_identifier; }
    bool isRecording() const { return m_identifier.has_value(); }
    const std::optional<QString>& error() const { return m_error; }
    const QString& liveModifiers() const { return m_liveModifiers; }
    const std::optional<PendingShortcutReplacement>& pendingReplacement() const { return m_pendingReplacement; }
    bool hasQuestion() const { return m_question.has_value(); }
    bool hasMonitor() const { return m_monitor.has_value(); }

    // ---- operations ---------------------------------------------------------------------------
    // Starts recording for the row: stops any other recording (without its cancel action, the hot
    // keys stay suspended), suspends the hot keys and installs the key monitor.
    void start(const ShortcutRecorderModel& model, const QString& rowIdentifier, const ShortcutOwner& owner);
    // Abandons the pending replacement and, when recording, stops and gives the hot keys back.
    void cancel();
    // Replace: saves the pending binding when no other owner, or the same one, still uses it;
    // otherwise asks again naming the owner that uses it now.
    void recheckPendingReplacement();
    // The prompt's Cancel: forgets the pending replacement and its question.
    void dismissPendingReplacement();
    // Removes the owner's shortcut and its moved-shortcut note, and re-applies the hot keys.
    void clearShortcut(const ShortcutRecorderModel& model, const ShortcutOwner& owner);

    // The key monitor's handler: true swallows the event.
    bool handleEvent(const RecorderKeyEvent& event);

    // ---- process-wide -------------------------------------------------------------------------
    static QList<ShortcutRecorderState*> recordingRecorders();
    static bool hasPendingReplacement();
    static void dismissPendingReplacements();
    // Cancels every recording; the application calls it when it stops being active.
    static void cancelRecordings();
    // The production announcer: an accessibility alert carrying the text.
    static void postAnnouncement(const QString& text);

Q_SIGNALS:
    void identifierChanged();
    void errorChanged();
    void liveModifiersChanged();
    void pendingReplacementChanged();
    void questionChanged();
    // A binding was saved for the recorded owner (a capture without conflict, or Replace).
    void recorded(const core::ShortcutBinding& binding);
    // Delete removed the recorded owner's shortcut.
    void cleared();

private:
    struct Actions {
        std::function<void()> cancel;
        std::function<void(const std::optional<core::ShortcutBinding>&)> capture;
        std::function<std::optional<ShortcutOwner>(const core::ShortcutBinding&)> conflictCheck;
        std::function<void(const core::ShortcutBinding&)> save;
    };
    struct Question {
        std::function<std::optional<ShortcutOwner>(const core::ShortcutBinding&)> conflict;
        std::function<void()> replace;
    };

    void stop();
    void capture(const core::ShortcutBinding& binding);
    void setIdentifier(const std::optional<QString>& value);
    void setError(const std::optional<QString>& value);
    void setLiveModifiers(const QString& value);
    void setPendingReplacement(const std::optional<PendingShortcutReplacement>& value);
    void setQuestion(std::optional<Question> value);
    void removeMonitor();

    LocalKeyEventMonitoring& m_monitors;
    std::optional<QString> m_identifier;
    std::optional<QString> m_error;
    QString m_liveModifiers;
    std::optional<PendingShortcutReplacement> m_pendingReplacement;
    std::function<void(const QString&)> m_announce = [](const QString&) {};
    std::optional<LocalKeyEventMonitoring::Token> m_monitor;
    std::optional<Actions> m_actions;
    std::optional<Question> m_question;
};

} // namespace vl::shortcuts
