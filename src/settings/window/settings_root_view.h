#pragma once

// The whole content of the settings window: a split view with the sidebar (search field, account
// row, built-in pages, the collapsible Plugins section) on the left and, on the right, a toolbar
// (Back, Forward, the page's title, the plugin's on/off switch) over the page of the selected
// section. It owns the navigation history, picks the page shown when the window opens, takes
// pages that other parts of the application request, remembers the last page the user chose,
// and shows the onboarding sheet while onboarding is not complete or is run again.
//
// Pages: a plugin's section shows the page its module presents; "plugins" the Plugins list; the
// built-in sections (setup, permissions, changelog, and account for anything else) come from a
// factory per section, injected by the composition root. Until their subsystems exist, a built-in
// section without a factory shows a plain placeholder page titled with the section's title.
#include "core/capability.h"
#include "core/settings_section.h"
#include "settings/sidebar/settings_navigation_history.h"
#include "settings/sidebar/settings_sidebar_column.h"
#include "settings/sidebar/settings_sidebar_model.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace vl::settings {

class SettingsSearchField;

// What the root view reads and does of the application model beyond the sidebar's needs. The
// application model implements it; until it exists tests and previews stand in.
// Main thread only.
class SettingsRootModel : public SettingsSidebarModel {
    Q_OBJECT

public:
    using SettingsSidebarModel::SettingsSidebarModel;

    // A section to show first when the window opens (handed in by the composition root; empty in
    // production).
    virtual std::optional<core::SettingsSection> openingSettingsSection() const = 0;
    // The user runs set-up again from the Setup page.
    virtual bool isRunningSetupAgain() const = 0;
    // Ends a re-run of set-up; nothing when none runs.
    virtual void endSetupRerun() = 0;
    // The page the plugin's module presents, made for the window; null when no module is
    // registered for the plugin.
    virtual QWidget* makeCapabilitySettingsPage(core::Capability capability) = 0;
    // The main-window router's requested section, cleared on reading.
    virtual std::optional<core::SettingsSection> takeRequestedSection() = 0;

Q_SIGNALS:
    // The main-window router was asked for a section.
    void settingsSectionRequested();
    void isRunningSetupAgainChanged();
};

class SettingsRootView : public QWidget {
    Q_OBJECT

public:
    using PageFactory = std::function<QWidget*(const core::SettingsSection& section)>;
    using PageFactories = QHash<core::SettingsSection, PageFactory>;

    static constexpr QSize minimumWindowSize{960, 440};
    static constexpr QSize idealWindowSize{1240, 944};

    // `pages` holds the factories of the built-in sections setup, permissions, changelog and
    // account; a missing one shows the placeholder page.
    explicit SettingsRootView(SettingsRootModel& model, PageFactories pages = {}, QWidget* parent = nullptr);

    // The onboarding view shown as a sheet that cannot be dismissed; without one there is no
    // sheet.
    void setOnboardingSheetFactory(std::function<QWidget*()> factory);

    // A page titled with the section's title and nothing else.
    static QWidget* placeholderPage(const core::SettingsSection& section);

    const SettingsNavigationHistory& navigation() const { return m_navigation; }
    // What the sidebar, the Plugins list, the router and the toolbar do.
    void select(const core::SettingsSection& section);
    void goBack();
    void goForward();

    QString query() const { return m_query; }
    // The page shown in the detail pane and its resolved section.
    QWidget* detailPage() const { return m_page; }
    core::SettingsSection shownSection() const { return m_navigation.selection.resolved(); }
    QWidget* detailPane() const { return m_detail; }
    SettingsSidebarColumn* sidebar() const { return m_sidebar; }
    SettingsSearchField* searchField() const { return m_search; }
    QAbstractButton* backButton() const { return m_back; }
    QAbstractButton* forwardButton() const { return m_forward; }
    // The plugin's switch in the toolbar; null when the page has none.
    QAbstractButton* capabilityToggle() const { return m_toggle; }
    QDialog* onboardingSheet() const { return m_sheet; }

    QSize sizeHint() const override { return idealWindowSize; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setNavigation(SettingsNavigationHistory navigation);
    void chooseOpeningPage();
    void takeRequestedSection();
    void showPage(const core::SettingsSection& section);
    QWidget* makePage(const core::SettingsSection& section);
    void updateOnboardingSheet();
    void updateInViewChanged();

    SettingsRootModel& m_model;
    PageFactories m_pages;
    std::function<QWidget*()> m_onboardingFactory;
    SettingsNavigationHistory m_navigation{core::SettingsSection::account()};
    bool m_didShowOpeningPage = false;
    bool m_updateInView = false;
    QString m_query;

    SettingsSearchField* m_search = nullptr;
    SettingsSidebarColumn* m_sidebar = nullptr;
    QWidget* m_detail = nullptr;
    QWidget* m_pageHolder = nullptr;
    QPointer<QWidget> m_page;
    QString m_pageToken;
    QLabel* m_title = nullptr;
    QAbstractButton* m_back = nullptr;
    QAbstractButton* m_forward = nullptr;
    QWidget* m_toggleSlot = nullptr;
    QPointer<QAbstractButton> m_toggle;
    QPointer<QDialog> m_sheet;
};

} // namespace vl::settings
