#pragma once

// The Quick Search page of the onboarding: the plugin's header; a group with the try row ("Press
// <shortcut> and type “saf”." or, without a binding, "Click Try It and type “saf”.", opening
// Quick Search) and, while the launcher that uses the same shortcut runs, its row; then either the
// takeover's problem in orange with "Open Keyboard Shortcuts…" and "Check Again", or, once set-up
// took Command-Space from Spotlight, a note on how to give it back.
//
// When it is first shown it takes Command-Space over from Spotlight and refreshes the conflict
// detector.
#include "onboarding/onboarding_step.h"
#include "permissions/conflicting_app.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace vl::settings {
class SettingsGroup;
class SettingsNote;
} // namespace vl::settings

namespace vl::onboarding {

class OnboardingAppModel;
class OnboardingTryRow;

class OnboardingQuickSearch final : public QWidget {
    Q_OBJECT

public:
    explicit OnboardingQuickSearch(OnboardingAppModel& model, QWidget* parent = nullptr);

    OnboardingTryRow* tryRow() const { return m_tryRow; }
    // The note under the group, when there is one.
    QString noteText() const;

    static QString tryHint(const std::optional<QString>& bindingName);
    // "Takes over Spotlight’s <name>. To give it back, …"
    static QString takeoverNote(const QString& bindingName);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString groupKey() const;
    void update();
    void rebuildGroup();
    void rebuildNotes();

    OnboardingAppModel& m_model;
    settings::SettingsGroup* m_group;
    OnboardingTryRow* m_tryRow = nullptr;
    QWidget* m_notes;
    QPointer<settings::SettingsNote> m_note;
    QString m_groupKey;
    QString m_notesKey;
    bool m_notesBuilt = false;
    bool m_didAppear = false;
};

} // namespace vl::onboarding
