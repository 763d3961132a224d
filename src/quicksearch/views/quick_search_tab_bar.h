#pragma once

// The bar of tabs under the search field: one button per tab, the current one filled and titled
// when the bar has room (only symbols otherwise), Ctrl+digit caps on the first nine shown tabs
// while Ctrl is held, and the mascot at the trailing end.
#include "core/quick_search_tab.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;

namespace vl::quicksearch {

class QuickSearchTabButton final : public QAbstractButton {
    Q_OBJECT
public:
    QuickSearchTabButton(const core::QuickSearchTab& tab, bool isCurrent, std::optional<QString> shortcutLabel,
                         bool showsShortcut, bool showsTitle, QWidget* parent = nullptr);

    const core::QuickSearchTab& tab() const { return m_tab; }
    bool isCurrent() const { return m_current; }
    const std::optional<QString>& shortcutLabel() const { return m_shortcut; }
    bool showsShortcut() const { return m_showsShortcut && m_shortcut.has_value(); }
    bool showsTitle() const { return m_showsTitle; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    core::QuickSearchTab m_tab;
    QString m_name;
    QString m_symbol;
    bool m_current;
    std::optional<QString> m_shortcut;
    bool m_showsShortcut;
    bool m_showsTitle;
};

class QuickSearchTabBar final : public QWidget {
    Q_OBJECT
public:
    explicit QuickSearchTabBar(QWidget* parent = nullptr);

    // `tabs` shown in the bar in order; `shown` number the Ctrl+digit shortcuts.
    void setTabs(std::vector<core::QuickSearchTab> tabs, std::vector<core::QuickSearchTab> shown,
                 core::QuickSearchTab selected, bool showsShortcuts);
    std::function<void(const core::QuickSearchTab&)> select;

    std::vector<QuickSearchTabButton*> buttons() const;
    // Whether the current tab shows its title (the bar had room for it).
    bool showsTitles() const { return m_showsTitles; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    int rowWidth(bool withTitles) const;

    std::vector<core::QuickSearchTab> m_tabs;
    std::vector<core::QuickSearchTab> m_shown;
    core::QuickSearchTab m_selected = core::QuickSearchTab::search();
    bool m_showsShortcuts = false;
    bool m_showsTitles = true;
    QWidget* m_row;
    QHBoxLayout* m_rowLayout;
};

} // namespace vl::quicksearch
