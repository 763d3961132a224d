#include "quicksearch/settings/quick_search_settings_view.h"

#include "foundation/shell_preferences.h"
#include "quicksearch/settings/quick_search_tab_list.h"

#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_group_header.h"
#include "settings/widgets/settings_icon_button.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_labeled_content.h"
#include "settings/widgets/settings_note.h"
#include "settings/widgets/settings_palette.h"
#include "settings/widgets/settings_row_label.h"
#include "settings/widgets/settings_switch.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace vl::quicksearch {

QuickSearchSettingsView::QuickSearchSettingsView(foundation::ShellPreferences& shell, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_shell(shell)
    , m_actions(std::move(actions))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("settings.quickSearch"));
    setWindowTitle(QStringLiteral("Quick Search"));
    connect(&shell, &foundation::ShellPreferences::quickSearchTabsChanged, this, [this] {
        // Rebuilt after the signal: the button that changed the order may be one of the rows.
        QTimer::singleShot(0, this, &QuickSearchSettingsView::reload);
    });
    reload();
}

void QuickSearchSettingsView::reload()
{
    delete m_content;
    m_content = new QWidget(this);
    auto* page = new QVBoxLayout(m_content);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(20);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_content);

    if (const auto message = m_actions.conflictMessage ? m_actions.conflictMessage() : std::nullopt) {
        auto* attention = new settings::SettingsGroup(QStringLiteral("Quick Search still needs attention."),
                                                      std::nullopt, nullptr, m_content);
        attention->header()->setObjectName(QStringLiteral("settings.quickSearch.attention"));
        auto* buttons = new QWidget;
        auto* row = new QHBoxLayout(buttons);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* open = new settings::SettingsButton(QStringLiteral("Open Keyboard Shortcuts…"), false, buttons);
        connect(open, &QAbstractButton::clicked, this, [this] {
            if (m_actions.openKeyboardShortcuts)
                m_actions.openKeyboardShortcuts();
        });
        auto* check = new settings::SettingsButton(QStringLiteral("Check Again"), false, buttons);
        connect(check, &QAbstractButton::clicked, this, [this] {
            if (m_actions.checkAgain)
                m_actions.checkAgain();
            // Rebuilt after the click: this button is part of what the rebuild replaces.
            QTimer::singleShot(0, this, &QuickSearchSettingsView::reload);
        });
        row->addWidget(open);
        row->addWidget(check);
        row->addStretch(1);
        attention->addRow(new settings::SettingsNote(*message));
        attention->addRow(buttons);
        page->addWidget(attention);
    }

    auto* openGroup = new settings::SettingsGroup(std::nullopt, std::nullopt, nullptr, m_content);
    auto* openButton = new settings::SettingsButton(QStringLiteral("Open"));
    openButton->setObjectName(QStringLiteral("settings.quickSearch.open"));
    connect(openButton, &QAbstractButton::clicked, this, [this] {
        if (m_actions.openQuickSearch)
            m_actions.openQuickSearch();
    });
    openGroup->addRow(new settings::SettingsLabeledContent(
        new settings::SettingsRowLabel(QStringLiteral("Open Quick Search"), QStringLiteral("On the first tab shown.")),
        openButton));
    page->addWidget(openGroup);

    auto* reset = new settings::SettingsButton(QStringLiteral("Reset Order"));
    reset->setObjectName(QStringLiteral("settings.quickSearch.resetOrder"));
    reset->setToolTip(QStringLiteral("Puts the tabs back in their original order. Which tabs show stays as it is."));
    reset->setEnabled(m_shell.tabOrder() != core::QuickSearchTab::allTabs());
    connect(reset, &QAbstractButton::clicked, this, [this] { m_shell.setTabOrder(core::QuickSearchTab::allTabs()); });
    auto* tabs = new settings::SettingsGroup(
        QStringLiteral("Tabs"),
        QStringLiteral("Use the arrows. Ctrl+1 is the first tab shown, Ctrl+2 the second, and so on, and Quick Search "
                       "opens on the first. One tab always stays shown."),
        reset, m_content);
    tabs->setObjectName(QStringLiteral("settings.quickSearch.tabs"));

    const auto rows = quickSearchTabListRows(m_shell.hiddenTabs(), m_shell.tabOrder(), m_shell.storedEnabledCapabilities(),
                                             m_shell.compatibility().macOSMajorVersion);
    for (const auto& row : rows) {
        // One line per tab: its key, its name (and why it is off), the arrows and its switch,
        // every control centred on the line.
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("settings.quickSearch.row.") + row.tab.rawValue);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* key = new settings::SettingsLabel(row.key ? *row.key : QStringLiteral("—"), line);
        key->setObjectName(QStringLiteral("settings.quickSearch.key.") + row.tab.rawValue);
        key->setToolTip(row.isShown ? QStringLiteral("Its tab key") : QStringLiteral("Not in the tab bar"));
        key->setAccessibleName(row.key ? QStringLiteral("Tab key ") + *row.key
                                       : QStringLiteral("Not in the tab bar"));
        key->setColorRule(&settings::SettingsPalette::secondary);
        key->setFixedWidth(52);
        auto* label = new settings::SettingsRowLabel(row.tab.name(), row.note, line);
        label->setEnabled(row.isShown);
        const auto tab = row.tab;
        auto* up = new settings::SettingsIconButton(QStringLiteral("chevron.up"), QStringLiteral("Move Up"),
                                                    [this, tab] { m_shell.moveTab(tab, -1); }, line);
        up->setObjectName(QStringLiteral("settings.quickSearch.moveUp.") + row.tab.rawValue);
        up->setEnabled(!row.isFirst);
        auto* down = new settings::SettingsIconButton(QStringLiteral("chevron.down"), QStringLiteral("Move Down"),
                                                      [this, tab] { m_shell.moveTab(tab, 1); }, line);
        down->setObjectName(QStringLiteral("settings.quickSearch.moveDown.") + row.tab.rawValue);
        down->setEnabled(!row.isLast);
        layout->addWidget(key, 0, Qt::AlignVCenter);
        layout->addWidget(label, 1, Qt::AlignVCenter);
        layout->addWidget(up, 0, Qt::AlignVCenter);
        layout->addWidget(down, 0, Qt::AlignVCenter);
        // A tab without a switch keeps the switch's room, so the arrows stay in one column.
        auto* shown = new settings::SettingsSwitch(line);
        shown->setObjectName(QStringLiteral("settings.quickSearch.show.") + row.tab.rawValue);
        shown->setAccessibleName(QStringLiteral("Show ") + row.tab.name());
        shown->setChecked(row.isShown);
        // One tab always stays shown.
        shown->setEnabled(!row.isOnlyShownTab);
        connect(shown, &QAbstractButton::toggled, this, [this, tab](bool on) { m_shell.setTabShown(tab, on); });
        layout->addWidget(shown, 0, Qt::AlignVCenter);
        if (!row.hasShowSwitch) {
            QSizePolicy keep = shown->sizePolicy();
            keep.setRetainSizeWhenHidden(true);
            shown->setSizePolicy(keep);
            shown->hide();
        }
        tabs->addRow(line);
    }
    page->addWidget(tabs);
    page->addStretch(1);
}

} // namespace vl::quicksearch
