#include "shortcuts/shortcut_recorder_state.h"

#include "platform/ui/accessibility_announcer.h"

#include "shortcuts/hot_key_suspending.h"
#include "shortcuts/shortcut_bindings.h"
#include "shortcuts/shortcut_settings.h"
#include "support/main_thread.h"
#include "support/precondition.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace vl::shortcuts {

using core::ShortcutBinding;

const QString ShortcutRecorderState::modifierRequiredText =
    QStringLiteral("Use at least one modifier key such as Ctrl, Alt, Shift, or Super.");

namespace {

using Table = std::vector<QPointer<ShortcutRecorderState>>;

// Recorders that are recording now.
Table& recordingTable()
{
    static Table table;
    return table;
}

// Recorders that hold a pending replacement.
Table& pendingTable()
{
    static Table table;
    return table;
}

void prune(Table& table)
{
    std::erase_if(table, [](const QPointer<ShortcutRecorderState>& entry) { return entry.isNull(); });
}

void insert(Table& table, ShortcutRecorderState* recorder)
{
    prune(table);
    if (std::find(table.begin(), table.end(), recorder) == table.end())
        table.emplace_back(recorder);
}

void erase(Table& table, ShortcutRecorderState* recorder)
{
    std::erase_if(table, [&](const QPointer<ShortcutRecorderState>& entry) {
        return entry.isNull() || entry.data() == recorder;
    });
}

QList<ShortcutRecorderState*> members(Table& table)
{
    prune(table);
    QList<ShortcutRecorderState*> list;
    for (const auto& entry : table)
        list.append(entry.data());
    return list;
}

} // namespace

ShortcutRecorderState::ShortcutRecorderState(LocalKeyEventMonitoring& monitors, QObject* parent)
    : QObject(parent)
    , m_monitors(monitors)
{
}

ShortcutRecorderState::~ShortcutRecorderState()
{
    // A settings page closed in the middle of a recording must not leave every global hot key
    // switched off for the rest of the session.
    if (isRecording() && m_actions) {
        const auto cancelAction = m_actions->cancel;
        removeMonitor();
        m_actions.reset();
        cancelAction();
    }
    removeMonitor();
    erase(recordingTable(), this);
    erase(pendingTable(), this);
}

// ---- state ------------------------------------------------------------------------------------

void ShortcutRecorderState::setIdentifier(const std::optional<QString>& value)
{
    if (value == m_identifier)
        return;
    m_identifier = value;
    Q_EMIT identifierChanged();
}

void ShortcutRecorderState::setError(const std::optional<QString>& value)
{
    if (value == m_error)
        return;
    m_error = value;
    Q_EMIT errorChanged();
}

void ShortcutRecorderState::setLiveModifiers(const QString& value)
{
    if (value == m_liveModifiers)
        return;
    m_liveModifiers = value;
    Q_EMIT liveModifiersChanged();
}

void ShortcutRecorderState::setPendingReplacement(const std::optional<PendingShortcutReplacement>& value)
{
    const bool changed = value != m_pendingReplacement;
    m_pendingReplacement = value;
    if (value)
        insert(pendingTable(), this);
    else
        erase(pendingTable(), this);
    if (!changed)
        return;
    Q_EMIT pendingReplacementChanged();
    if (value)
        m_announce(value->announcement());
}

void ShortcutRecorderState::setQuestion(std::optional<Question> value)
{
    const bool changed = value.has_value() || m_question.has_value();
    m_question = std::move(value);
    if (changed)
        Q_EMIT questionChanged();
}

void ShortcutRecorderState::removeMonitor()
{
    if (!m_monitor)
        return;
    m_monitors.removeMonitor(*m_monitor);
    m_monitor.reset();
}

// ---- recording ----------------------------------------------------------------------------------

void ShortcutRecorderState::start(const ShortcutRecorderModel& model, const QString& rowIdentifier,
                                  const ShortcutOwner& owner)
{
    support::assertMainThread();
    VL_PRECONDITION(model.shortcutSettings != nullptr, "the recorder needs the shortcut settings");
    m_announce = model.announce ? model.announce : [](const QString&) {};

    for (ShortcutRecorderState* other : members(recordingTable())) {
        if (other != this)
            other->stop();
    }

    removeMonitor();
    setPendingReplacement(std::nullopt);
    setQuestion(std::nullopt);

    setIdentifier(rowIdentifier);
    insert(recordingTable(), this);
    setError(std::nullopt);

    ShortcutSettings* settings = model.shortcutSettings;
    Actions actions;
    actions.cancel = [settings] {
        if (settings->shortcuts().isSuspendedForRecording())
            settings->shortcuts().resumeAfterRecording();
    };
    actions.capture = [settings, owner](const std::optional<ShortcutBinding>& binding) {
        settings->bindings().assign(binding, owner);
        settings->apply();
        settings->shortcuts().resumeAfterRecording();
    };
    actions.conflictCheck = [settings, owner](const ShortcutBinding& binding) {
        const ShortcutBindings& bindings = settings->bindings();
        return ShortcutBindings::ownerUsing(binding.keyCode, binding.modifiers, owner,
                                            bindings.availableCapabilityShortcuts(), bindings.windowShortcuts());
    };
    actions.save = [settings, owner](const ShortcutBinding& binding) {
        settings->bindings().assign(binding, owner);
        settings->apply();
    };
    m_actions = std::move(actions);

    settings->shortcuts().suspendForRecording();
    setLiveModifiers(QString());

    QPointer<ShortcutRecorderState> self(this);
    m_monitor = m_monitors.addMonitor([self](const RecorderKeyEvent& event) {
        return self ? self->handleEvent(event) : false;
    });
}

void ShortcutRecorderState::stop()
{
    removeMonitor();
    setIdentifier(std::nullopt);
    erase(recordingTable(), this);
    setError(std::nullopt);
    setLiveModifiers(QString());
    m_actions.reset();
}

bool ShortcutRecorderState::handleEvent(const RecorderKeyEvent& event)
{
    if (!isRecording())
        return false;
    if (event.kind == RecorderKeyEvent::Kind::modifiersChanged) {
        setLiveModifiers(modifierSymbols(event.modifierFlags));
        return false;
    }
    if (event.keyCode == RecorderKeyEvent::escapeKeyCode) {
        const auto cancelAction = m_actions ? m_actions->cancel : nullptr;
        stop();
        if (cancelAction)
            cancelAction();
        return true;
    }
    if (event.keyCode == RecorderKeyEvent::deleteKeyCode
        && (event.modifierFlags & RecorderKeyEvent::deviceIndependentFlagsMask) == 0) {
        const auto captureAction = m_actions ? m_actions->capture : nullptr;
        stop();
        if (captureAction) {
            captureAction(std::nullopt);
            Q_EMIT cleared();
        }
        return true;
    }
    if (auto binding = bindingFromKeyDown(event))
        capture(*binding);
    else
        setError(modifierRequiredText);
    return true;
}

void ShortcutRecorderState::capture(const ShortcutBinding& binding)
{
    if (!m_identifier || !m_actions)
        return;
    const Actions actions = *m_actions;
    const QString rowIdentifier = *m_identifier;

    if (!actions.conflictCheck(binding)) {
        stop();
        actions.capture(binding);
        Q_EMIT recorded(binding);
        return;
    }

    // Never saved without the user's Replace: recording ends and the hot keys come back while the
    // question is open.
    stop();
    actions.cancel();
    if (auto owner = actions.conflictCheck(binding)) {
        const auto save = actions.save;
        setQuestion(Question{actions.conflictCheck, [save, binding] { save(binding); }});
        setPendingReplacement(PendingShortcutReplacement{rowIdentifier, binding, *owner});
    } else {
        setPendingReplacement(std::nullopt);
        setQuestion(std::nullopt);
        actions.save(binding);
        Q_EMIT recorded(binding);
    }
}

void ShortcutRecorderState::cancel()
{
    setPendingReplacement(std::nullopt);
    setQuestion(std::nullopt);
    if (!isRecording())
        return;
    const auto cancelAction = m_actions ? m_actions->cancel : nullptr;
    stop();
    if (cancelAction)
        cancelAction();
}

void ShortcutRecorderState::recheckPendingReplacement()
{
    if (!m_pendingReplacement || !m_question)
        return;
    const PendingShortcutReplacement pending = *m_pendingReplacement;
    const auto owner = m_question->conflict(pending.binding);
    if (!owner || *owner == pending.owner) {
        const auto replace = m_question->replace;
        setPendingReplacement(std::nullopt);
        setQuestion(std::nullopt);
        replace();
        Q_EMIT recorded(pending.binding);
        return;
    }
    setPendingReplacement(PendingShortcutReplacement{pending.identifier, pending.binding, *owner});
}

void ShortcutRecorderState::dismissPendingReplacement()
{
    setPendingReplacement(std::nullopt);
    setQuestion(std::nullopt);
}

void ShortcutRecorderState::clearShortcut(const ShortcutRecorderModel& model, const ShortcutOwner& owner)
{
    VL_PRECONDITION(model.shortcutSettings != nullptr, "the recorder needs the shortcut settings");
    ShortcutBindings& bindings = model.shortcutSettings->bindings();
    bindings.setBinding(std::nullopt, owner);
    MovedShortcuts notes = bindings.movedShortcuts();
    notes.erase(owner);
    bindings.setMovedShortcuts(notes);
    model.shortcutSettings->apply();
}

// ---- process-wide -------------------------------------------------------------------------------

QList<ShortcutRecorderState*> ShortcutRecorderState::recordingRecorders()
{
    return members(recordingTable());
}

bool ShortcutRecorderState::hasPendingReplacement()
{
    return !members(pendingTable()).isEmpty();
}

void ShortcutRecorderState::dismissPendingReplacements()
{
    for (ShortcutRecorderState* recorder : members(pendingTable()))
        recorder->dismissPendingReplacement();
}

void ShortcutRecorderState::cancelRecordings()
{
    for (ShortcutRecorderState* recorder : members(recordingTable()))
        recorder->cancel();
}

void ShortcutRecorderState::postAnnouncement(const QString& text)
{
    platform::announceForAccessibility(text);
}

} // namespace vl::shortcuts
