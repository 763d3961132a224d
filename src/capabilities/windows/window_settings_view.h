#pragma once

// The Window Manager page of the settings window: the capability's on/off control, a status row
// (Off, Ready or Setup Needed with the way to the permissions), Restore Defaults for the window
// shortcuts with the note of what it took from other shortcuts, and one row per window action
// with a picture of where the action puts a window, its title and a shortcut field. One
// recorder serves the whole page: while one row records, the other fields and Restore Defaults
// are disabled. Leaving the page cancels a recording.
//
// Main thread only.
#include "core/settings_section.h"
#include "settings/window/settings_page.h"
#include "shortcuts/window_action.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace vl::settings {
class SettingsAppModel;
class SettingsHotkeyField;
class SettingsNote;
}
namespace vl::shortcuts {
class LocalKeyEventMonitoring;
class ShortcutRecorderState;
class ShortcutSettings;
}

namespace vl::windows {

struct WindowSettingsServices {
    settings::SettingsAppModel* model = nullptr;
    // The bindings and `apply`, which registers the global hot keys anew.
    shortcuts::ShortcutSettings* shortcutSettings = nullptr;
    // Where the recorder listens while recording.
    shortcuts::LocalKeyEventMonitoring* keyEvents = nullptr;
    std::function<void(const QString&)> announce;
    // Brings the main window up on a section (the permissions, for Open Permissions…).
    std::function<void(const core::SettingsSection&)> openSection;
    // Why window actions cannot work in this session (a Wayland desktop); none where they can.
    std::optional<QString> unavailableReason;
};

// The small picture of where an action puts a window: a region of a miniature screen, or a symbol.
class WindowActionPreviewView final : public QWidget {
public:
    explicit WindowActionPreviewView(shortcuts::WindowAction action, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {22, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    shortcuts::WindowAction m_action;
};

class WindowSettingsView final : public settings::SettingsPage {
    Q_OBJECT
public:
    enum class Status { off, ready, setupNeeded };

    // The recorder fields' width, unless a shortcut of the page needs more; the room the field
    // keeps beside its text (10 leading, 24 trailing for the clear button).
    static constexpr int fieldWidth = 136;
    static constexpr int fieldTextPadding = 34;

    // The actions of the two groups' columns, in order.
    static const std::vector<shortcuts::WindowAction>& listA();
    static const std::vector<shortcuts::WindowAction>& listB();
    static const std::vector<shortcuts::WindowAction>& listC();
    static const std::vector<shortcuts::WindowAction>& listD();

    explicit WindowSettingsView(WindowSettingsServices services, QWidget* parent = nullptr);
    ~WindowSettingsView() override;

    Status status() const;
    const std::optional<QString>& restoreNote() const { return m_restoreNote; }
    shortcuts::ShortcutRecorderState& recorder() const { return *m_recorder; }
    settings::SettingsHotkeyField* field(shortcuts::WindowAction action) const;
    QAbstractButton* restoreDefaultsButton() const { return m_restore; }
    QAbstractButton* openPermissionsButton() const { return m_openPermissions; }
    QLabel* statusLabel() const { return m_statusText; }

    void restoreDefaults();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    struct Row {
        shortcuts::WindowAction action;
        settings::SettingsHotkeyField* field = nullptr;
        QVBoxLayout* notes = nullptr;
    };

    QWidget* makeEntry(shortcuts::WindowAction action);
    QWidget* makeColumn(const std::vector<shortcuts::WindowAction>& actions);
    void record(shortcuts::WindowAction action);
    void setRestoreNote(std::optional<QString> note);
    void showNoteRow(bool shown);
    void refresh();
    void fitFieldWidths();
    void rebuildNotes(Row& row);

    WindowSettingsServices m_services;
    shortcuts::ShortcutRecorderState* m_recorder = nullptr;
    std::optional<QString> m_restoreNote;
    std::vector<Row> m_rows;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_statusText = nullptr;
    QAbstractButton* m_openPermissions = nullptr;
    QAbstractButton* m_restore = nullptr;
    settings::SettingsNote* m_note = nullptr;
    QVBoxLayout* m_noteSlot = nullptr;
};

} // namespace vl::windows
