#pragma once

// The Dictation page of the settings window: a warning while the microphone is not allowed yet,
// the recognition language, the two transcription engines with their download, use and delete
// controls, and the longest recording. Every value lives in the dictation engine's settings and
// services, reached through its settings actions; the page follows their changes.
//
// Main thread only.
#include "speech/dictation/dictation_settings_actions.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vl::settings {
class SettingsDropdown;
class SettingsGroup;
}

namespace vl::dictation {

class DictationSettingsPage final : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        // The recogniser's locales that run on this computer.
        std::function<QStringList()> onDeviceLanguages = [] { return QStringList{}; };
        // The computer's first preferred language and the locale "Automatic" stands for.
        std::function<std::optional<QString>()> firstPreferredLanguage = [] { return std::optional<QString>(); };
        std::function<QString()> automaticLocale = [] { return QStringLiteral("en-US"); };
        // Dictation is turned on and the microphone is not allowed yet.
        std::function<bool()> microphoneOutstanding = [] { return false; };
    };

    DictationSettingsPage(speech::DictationSettingsActions& actions, Environment environment, QWidget* parent = nullptr);
    explicit DictationSettingsPage(speech::DictationSettingsActions& actions);

    void refresh();
    settings::SettingsDropdown* languageDropdown() const { return m_language; }
    settings::SettingsDropdown* durationDropdown() const { return m_duration; }
    QLabel* automaticNote() const { return m_note; }
    QWidget* setupRequired() const { return m_setupRequired; }
    // The row of an engine, with its buttons named "dictationEngine.<raw value>.<action>".
    QWidget* engineRow(speech::DictationTranscriptionEngine engine) const;
    QString navigationTitle() const { return QStringLiteral("Dictation"); }

private:
    void rebuildEngineRows();

    speech::DictationSettingsActions& m_actions;
    Environment m_environment;
    QWidget* m_setupRequired = nullptr;
    settings::SettingsDropdown* m_language = nullptr;
    QLabel* m_note = nullptr;
    settings::SettingsGroup* m_engines = nullptr;
    std::vector<QWidget*> m_engineRows;
    settings::SettingsDropdown* m_duration = nullptr;
};

} // namespace vl::dictation
