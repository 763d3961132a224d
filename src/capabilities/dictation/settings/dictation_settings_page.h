#pragma once

// The Dictation page of the settings window, top to bottom: the capability's on/off control with
// its Start & Stop and Cancel shortcut rows; "Setup required" while Dictation is on and the
// microphone is not allowed yet; the recognition language; the two transcription engines with
// their download, use and delete controls; the longest recording; the plugin's own preference
// ("Put the clipboard back after inserting"). Every value lives in the dictation engine's settings
// and services, reached through its settings actions; the page follows their changes.
//
// The shortcut rows come from whoever builds the page (the application shell's editor, which also
// shows why a hot key could not be registered).
//
// Main thread only.
#include "core/mac_permission.h"
#include "core/settings_section.h"
#include "settings/plugins/capability_control.h"
#include "settings/window/settings_page.h"
#include "speech/dictation/dictation_model_manager.h"
#include "speech/dictation/dictation_settings_actions.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;

namespace vl::settings {
class SettingsAppModel;
class SettingsDropdown;
class SettingsGroup;
}

namespace vl::dictation {

// One engine of the "Transcription model" group: its title (the Whisper engine with the
// "Recommended" badge), its line, a failed download's message, and the control of its state:
// the progress while downloading, Retry after a failure, Download before one ("Not available in
// this build" in its place without the whisper.cpp runtime), and once installed "Selected" or
// Use, plus Delete (after a confirmation) for the Whisper engine.
class DictationTranscriptionEngineRow final : public QWidget {
    Q_OBJECT
public:
    DictationTranscriptionEngineRow(speech::DictationSettingsActions& actions, speech::DictationTranscriptionEngine engine,
                                    QWidget* parent = nullptr);

    speech::DictationTranscriptionEngine engine() const { return m_engine; }
    // Shows the control of the engine's current installation state.
    void refresh();
    // The confirmation that Delete opens; none when it is not open.
    QMessageBox* deletionConfirmation() const;

private:
    speech::DictationModelInstallationState state() const;
    void startDownload();
    void confirmDeletion();

    speech::DictationSettingsActions& m_actions;
    speech::DictationTranscriptionEngine m_engine;
    QLabel* m_message = nullptr;
    QLabel* m_unavailable = nullptr;
    QWidget* m_recommended = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_download = nullptr;
    QWidget* m_selected = nullptr;
    QLabel* m_selectedIcon = nullptr;
    QPushButton* m_use = nullptr;
    QPushButton* m_delete = nullptr;
    QPointer<QMessageBox> m_confirmation;
};

class DictationSettingsPage final : public settings::SettingsPage {
    Q_OBJECT
public:
    struct Environment {
        // The on/off control, the shortcut rows and the preference groups read it; without one
        // the page shows only the engine's own groups.
        settings::SettingsAppModel* model = nullptr;
        // One editor row per global shortcut; needed with a model.
        settings::CapabilityControl::ShortcutEditorMaker shortcutEditors;
        // The recogniser's locales that run on this computer.
        std::function<QStringList()> onDeviceLanguages = [] { return QStringList{}; };
        // The computer's first preferred language and the locale "Automatic" stands for.
        std::function<std::optional<QString>()> firstPreferredLanguage = [] { return std::optional<QString>(); };
        std::function<QString()> automaticLocale = [] { return QStringLiteral("en-US"); };
        // The permissions Dictation still lacks, of the microphone alone (only it is checked here).
        std::function<std::vector<core::MacPermission>()> outstandingMicrophone = [] {
            return std::vector<core::MacPermission>{};
        };
        // Brings the main window up on a section (the permissions, for Open Permissions…).
        std::function<void(const core::SettingsSection&)> openSection;
    };

    DictationSettingsPage(speech::DictationSettingsActions& actions, Environment environment, QWidget* parent = nullptr);
    explicit DictationSettingsPage(speech::DictationSettingsActions& actions);

    void refresh();
    settings::CapabilityControl* capabilityControl() const { return m_control; }
    settings::SettingsDropdown* languageDropdown() const { return m_language; }
    settings::SettingsDropdown* durationDropdown() const { return m_duration; }
    QLabel* automaticNote() const { return m_note; }
    QWidget* setupRequired() const { return m_setupRequired; }
    QLabel* setupRequiredLabel() const { return m_setupText; }
    QWidget* preferenceGroups() const { return m_preferences; }
    // The row of an engine, with its controls named "dictationEngine.<raw value>.<action>".
    QWidget* engineRow(speech::DictationTranscriptionEngine engine) const;

    // "Dictation needs " + the permissions + " access before its shortcut can record and paste."
    static QString setupRequiredText(const std::vector<core::MacPermission>& outstanding);

private:
    void rebuildEngineRows();

    speech::DictationSettingsActions& m_actions;
    Environment m_environment;
    settings::CapabilityControl* m_control = nullptr;
    QWidget* m_setupRequired = nullptr;
    QLabel* m_setupText = nullptr;
    settings::SettingsDropdown* m_language = nullptr;
    QLabel* m_note = nullptr;
    settings::SettingsGroup* m_engines = nullptr;
    std::vector<QWidget*> m_engineRows;
    settings::SettingsDropdown* m_duration = nullptr;
    QWidget* m_preferences = nullptr;
};

} // namespace vl::dictation
