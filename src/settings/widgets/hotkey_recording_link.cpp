#include "settings/widgets/hotkey_recording_link.h"

#include "settings/widgets/settings_hotkey_field.h"
#include "settings/shortcut_recording.h"

namespace vl::settings {

HotkeyRecordingLink::HotkeyRecordingLink(SettingsHotkeyField* field, ShortcutRecording* recorder, const QString& owner,
                                         BindingReader currentBinding)
    : QObject(field)
    , m_field(field)
    , m_recorder(recorder)
    , m_owner(owner)
    , m_currentBinding(std::move(currentBinding))
{
    connect(recorder, &ShortcutRecording::stateChanged, this, &HotkeyRecordingLink::sync);
    auto ownOutcome = [this](const QString& owner) {
        if (owner == m_owner)
            sync();
    };
    connect(recorder, &ShortcutRecording::shortcutRecorded, this, ownOutcome);
    connect(recorder, &ShortcutRecording::shortcutCleared, this, ownOutcome);
    connect(recorder, &ShortcutRecording::recordingCancelled, this, ownOutcome);
    sync();
}

HotkeyRecordingLink::~HotkeyRecordingLink()
{
    if (!m_recorder)
        return;
    // The field is going away with us: nothing may be passed back into it any more.
    disconnect(m_recorder, nullptr, this, nullptr);
    if (m_recorder->isRecording(m_owner))
        m_recorder->cancelRecording();
}

SettingsHotkeyField* HotkeyRecordingLink::makeField(ShortcutRecording* recorder, const QString& owner,
                                                    const QString& title, int width, BindingReader currentBinding,
                                                    QWidget* parent)
{
    QPointer<ShortcutRecording> weak(recorder);
    auto* field = new SettingsHotkeyField(
        currentBinding ? currentBinding() : std::nullopt, false, QString(), title, width,
        [weak, owner] {
            if (weak)
                weak->startRecording(owner);
        },
        [weak, owner] {
            if (weak)
                weak->clearShortcut(owner);
        },
        parent);
    new HotkeyRecordingLink(field, recorder, owner, std::move(currentBinding));
    return field;
}

void HotkeyRecordingLink::sync()
{
    if (!m_recorder)
        return;
    const bool recording = m_recorder->isRecording(m_owner);
    m_field->setRecording(recording);
    m_field->setLiveModifiers(recording ? m_recorder->liveModifiers() : QString());
    m_field->setShortcut(m_currentBinding ? m_currentBinding() : std::nullopt);
}

} // namespace vl::settings
