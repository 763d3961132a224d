#pragma once

// The settings row of one global shortcut that a capability declares, shown in the "Commands"
// group of the capability's page: the capability's tile, the shortcut's title and detail line, a
// field that records a new key combination, and a button that restores the declared default
// (shown only when the shortcut has a default and is not bound to it). Under the row, each only
// when it applies: the recorder's error, the question whether to take the combination from
// another owner, the note that this shortcut's combination moved elsewhere, and why registering
// the global hot key failed.
//
// Recording, clearing and the replacement question of a recording belong to the editor's own
// ShortcutRecorderState. Restoring the default asks its own question when another owner holds the
// default, and assigns nothing until the user chooses Replace.
//
// Main thread only.
#include "core/capability_shortcut.h"
#include "core/shortcut_binding.h"
#include "settings/plugins/capability_control.h"
#include "shortcuts/pending_shortcut_replacement.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QVBoxLayout;

namespace vl::foundation {
class GlobalShortcutCoordinator;
}
namespace vl::settings {
class SettingsHotkeyField;
class SettingsIconButton;
class SettingsRowLabel;
}
namespace vl::shortcuts {
class LocalKeyEventMonitoring;
class ShortcutRecorderState;
class ShortcutSettings;
}

namespace vl::app {

// What the shortcut editor takes from the application model. The composition root fills it in
// once; the services outlive every settings page.
struct ShortcutEditorServices {
    // The bindings and `apply`, which hands every module a fresh context (and so registers the
    // global hot keys anew).
    shortcuts::ShortcutSettings* shortcutSettings = nullptr;
    // Where the editors' recorders listen for keys while recording.
    shortcuts::LocalKeyEventMonitoring* keyEvents = nullptr;
    // Its failures are shown under the rows; none shows none.
    const foundation::GlobalShortcutCoordinator* coordinator = nullptr;
    // The application model's spoken announcements.
    std::function<void(const QString&)> announce;
    // The running system's major version (from the shell preferences' compatibility).
    int macOSMajorVersion = 15;
};

class AppModel;

// The services of a running program's settings page: the model's bindings, coordinator and
// announcements (an announcement after the model is gone says nothing), recorders listening on
// `keyEvents`, the running system's version.
ShortcutEditorServices shortcutEditorServices(AppModel& model, shortcuts::LocalKeyEventMonitoring* keyEvents);

// One control of a shortcut row as it reports itself, with whether it is enabled.
struct ShortcutRowControl {
    enum class Control { field, restoreDefault };

    core::CapabilityShortcut shortcut;
    Control control = Control::field;
    bool isEnabled = true;

    friend bool operator==(const ShortcutRowControl&, const ShortcutRowControl&) = default;

    // The row controls of every shortcut editor under `root`, in view order.
    static std::vector<ShortcutRowControl> shown(const QWidget& root);
};

class CapabilityShortcutEditor : public QWidget {
    Q_OBJECT

public:
    static constexpr int fieldWidth = 160;

    CapabilityShortcutEditor(const ShortcutEditorServices& services, core::CapabilityShortcut shortcut,
                             QWidget* parent = nullptr);
    // Leaving the row ends a recording in progress and forgets a pending replacement.
    ~CapabilityShortcutEditor() override;

    // The maker that capability pages hand to their CapabilityControl / PluginSettingsPage.
    static settings::CapabilityControl::ShortcutEditorMaker maker(ShortcutEditorServices services);

    core::CapabilityShortcut shortcut() const { return m_shortcut; }
    shortcuts::ShortcutRecorderState& recorder() const { return *m_recorder; }

    // Values read each time the row is drawn.
    std::optional<core::ShortcutBinding> binding() const;
    bool isAvailable() const;
    bool isRecording() const;
    // Whether the restore button is shown: a default exists and the binding is absent or has
    // another key code or modifier mask (the display name plays no part).
    bool showsRestoreDefault() const;

    // The question of a restored default that another owner holds; none otherwise.
    const std::optional<shortcuts::PendingShortcutReplacement>& restoreQuestion() const { return m_restorePending; }

    // The button's action: assigns the declared default, or asks first when another owner has it.
    void restoreDefault();

    // This row's controls with their enabled state, in view order.
    std::vector<ShortcutRowControl> rowControls() const;

    settings::SettingsHotkeyField* field() const { return m_field; }
    // Null while the restore button is not shown.
    QAbstractButton* restoreButton() const;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    shortcuts::ShortcutOwner owner() const;
    void refresh();
    void rebuildNotes();
    void replaceRestored();
    void setRestorePending(std::optional<shortcuts::PendingShortcutReplacement> pending);

    ShortcutEditorServices m_services;
    core::CapabilityShortcut m_shortcut;
    shortcuts::ShortcutRecorderState* m_recorder;
    settings::SettingsRowLabel* m_label = nullptr;
    settings::SettingsHotkeyField* m_field = nullptr;
    settings::SettingsIconButton* m_restore = nullptr;
    QVBoxLayout* m_notes = nullptr;
    std::optional<shortcuts::PendingShortcutReplacement> m_restorePending;
};

} // namespace vl::app
