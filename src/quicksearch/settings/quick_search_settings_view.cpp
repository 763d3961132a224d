#include "quicksearch/settings/quick_search_settings_view.h"

#include "foundation/shell_preferences.h"
#include "quicksearch/settings/quick_search_tab_list.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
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
    m_layout->addWidget(m_content);

    if (const auto message = m_actions.conflictMessage ? m_actions.conflictMessage() : std::nullopt) {
        auto* warning = new QLabel(QStringLiteral("Quick Search still needs attention."), m_content);
        warning->setObjectName(QStringLiteral("settings.quickSearch.attention"));
        page->addWidget(warning);
        page->addWidget(new QLabel(*message, m_content));
        auto* buttons = new QHBoxLayout;
        auto* open = new QPushButton(QStringLiteral("Open Keyboard Shortcuts…"), m_content);
        connect(open, &QPushButton::clicked, this, [this] {
            if (m_actions.openKeyboardShortcuts)
                m_actions.openKeyboardShortcuts();
        });
        auto* check = new QPushButton(QStringLiteral("Check Again"), m_content);
        connect(check, &QPushButton::clicked, this, [this] {
            if (m_actions.checkAgain)
                m_actions.checkAgain();
            reload();
        });
        buttons->addWidget(open);
        buttons->addWidget(check);
        page->addLayout(buttons);
    }

    auto* openRow = new QHBoxLayout;
    auto* openLabel = new QLabel(QStringLiteral("Open Quick Search\nOn the first tab shown."), m_content);
    auto* openButton = new QPushButton(QStringLiteral("Open"), m_content);
    openButton->setObjectName(QStringLiteral("settings.quickSearch.open"));
    connect(openButton, &QPushButton::clicked, this, [this] {
        if (m_actions.openQuickSearch)
            m_actions.openQuickSearch();
    });
    openRow->addWidget(openLabel, 1);
    openRow->addWidget(openButton);
    page->addLayout(openRow);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Tabs"), m_content);
    auto* reset = new QPushButton(QStringLiteral("Reset Order"), m_content);
    reset->setObjectName(QStringLiteral("settings.quickSearch.resetOrder"));
    reset->setToolTip(QStringLiteral("Puts the tabs back in their original order. Which tabs show stays as it is."));
    reset->setEnabled(m_shell.tabOrder() != core::QuickSearchTab::allTabs());
    connect(reset, &QPushButton::clicked, this, [this] { m_shell.setTabOrder(core::QuickSearchTab::allTabs()); });
    header->addWidget(title, 1);
    header->addWidget(reset);
    page->addLayout(header);
    page->addWidget(new QLabel(QStringLiteral("Use the arrows. Ctrl+1 is the first tab shown, Ctrl+2 the second, and "
                                              "so on, and Quick Search opens on the first. One tab always stays shown."),
                               m_content));

    const auto rows = quickSearchTabListRows(m_shell.hiddenTabs(), m_shell.tabOrder(), m_shell.storedEnabledCapabilities(),
                                             m_shell.compatibility().macOSMajorVersion);
    for (const auto& row : rows) {
        auto* line = new QHBoxLayout;
        auto* key = new QLabel(row.key ? *row.key : QStringLiteral("—"), m_content);
        key->setObjectName(QStringLiteral("settings.quickSearch.key.") + row.tab.rawValue);
        key->setToolTip(row.isShown ? QStringLiteral("Its tab key") : QStringLiteral("Not in the tab bar"));
        key->setAccessibleName(row.key ? QStringLiteral("Tab key ") + *row.key
                                       : QStringLiteral("Not in the tab bar"));
        key->setFixedWidth(48);
        QString name = row.tab.name();
        if (row.note)
            name += u'\n' + *row.note;
        auto* label = new QLabel(name, m_content);
        label->setEnabled(row.isShown);
        auto* up = new QPushButton(QStringLiteral("▲"), m_content);
        up->setObjectName(QStringLiteral("settings.quickSearch.moveUp.") + row.tab.rawValue);
        up->setAccessibleName(QStringLiteral("Move Up"));
        up->setEnabled(!row.isFirst);
        auto* down = new QPushButton(QStringLiteral("▼"), m_content);
        down->setObjectName(QStringLiteral("settings.quickSearch.moveDown.") + row.tab.rawValue);
        down->setAccessibleName(QStringLiteral("Move Down"));
        down->setEnabled(!row.isLast);
        const auto tab = row.tab;
        connect(up, &QPushButton::clicked, this, [this, tab] { m_shell.moveTab(tab, -1); });
        connect(down, &QPushButton::clicked, this, [this, tab] { m_shell.moveTab(tab, 1); });
        line->addWidget(key);
        line->addWidget(label, 1);
        line->addWidget(up);
        line->addWidget(down);
        if (row.hasShowSwitch) {
            auto* shown = new QCheckBox(QStringLiteral("Show"), m_content);
            shown->setObjectName(QStringLiteral("settings.quickSearch.show.") + row.tab.rawValue);
            shown->setChecked(row.isShown);
            // One tab always stays shown.
            shown->setEnabled(!row.isOnlyShownTab);
            connect(shown, &QCheckBox::toggled, this, [this, tab](bool on) { m_shell.setTabShown(tab, on); });
            line->addWidget(shown);
        }
        page->addLayout(line);
    }
    page->addStretch(1);
}

} // namespace vl::quicksearch
