#pragma once

// Connects a SettingsHotkeyField to the shortcut recorder for one owner (a shortcut identifier): a
// click on the field starts recording for the owner, the clear button clears the owner's shortcut,
// and the recorder's state and outcomes are passed back into the field. The shortcut shown is
// always read from `currentBinding` (the bindings store), so the field shows what was saved, not
// what was typed. A field that goes away while recording for its owner cancels the recording, so
// keys are not captured for a field nobody sees.
#include "core/shortcut_binding.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace vl::settings {

class SettingsHotkeyField;
class ShortcutRecording;

class HotkeyRecordingLink : public QObject {
    Q_OBJECT

public:
    using BindingReader = std::function<std::optional<core::ShortcutBinding>()>;

    // The link lives as long as the field (it is the field's child).
    HotkeyRecordingLink(SettingsHotkeyField* field, ShortcutRecording* recorder, const QString& owner,
                        BindingReader currentBinding);
    ~HotkeyRecordingLink() override;

    // Makes a field for the owner with the recorder's current state, linked.
    static SettingsHotkeyField* makeField(ShortcutRecording* recorder, const QString& owner, const QString& title,
                                          int width, BindingReader currentBinding, QWidget* parent = nullptr);

    // Reads the recorder and the binding into the field.
    void sync();

private:
    SettingsHotkeyField* m_field;
    QPointer<ShortcutRecording> m_recorder;
    QString m_owner;
    BindingReader m_currentBinding;
};

} // namespace vl::settings
