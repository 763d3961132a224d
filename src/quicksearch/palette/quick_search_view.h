#pragma once

// The root view of the floating panel: the search field with the tab's symbol (and the current
// filter's chip), the tab bar, and the results area, which shows the "/" filter menu or the
// current tab's results with the footer laid over its bottom edge. It also asks before a row is
// deleted. Everything comes from the controller and its state; the view keeps only the search
// field's focus. The panel is a rounded rectangle: translucent corners where a compositor draws
// them, a window shape of the same outline where none does. Main thread only.
#include "framework/capability_tab_content.h"
#include "quicksearch/items/quick_search_filter.h"
#include "quicksearch/searchtab/quick_search_filter_chip.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QMessageBox;
class QHBoxLayout;

namespace vl::foundation {
class ShellPreferences;
}

namespace vl::quicksearch {

class QuickSearchController;
class QuickSearchFooter;
class QuickSearchPaletteEnvironment;
class QuickSearchResultsPane;
class QuickSearchTabBar;

class QuickSearchView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 1040;
    static constexpr int panelHeight = 635;
    static constexpr int cornerRadius = 16;

    // `shell`: the tabs of the bar and the Emoji Picker's switch; none: the Search tab alone.
    QuickSearchView(QuickSearchController& controller, foundation::ShellPreferences* shell,
                    QWidget* parent = nullptr);
    ~QuickSearchView() override;

    // Whether the desktop composites windows (translucent corners); none: it does not.
    std::function<bool()> hasCompositor;

    QLineEdit* searchField() const { return m_field; }
    QuickSearchTabBar* tabBar() const { return m_tabBar; }
    QuickSearchFooter* footer() const { return m_footer; }
    QuickSearchFilterChip* filterChip() const { return m_chip; }
    // What the results area shows now: the filter menu, the tab's results view, or none.
    QWidget* results() const { return m_results; }
    QMessageBox* deletionAlert() const { return m_alert; }
    // The selection the tab's results are given: -1 on a grid not yet entered.
    int effectiveSelection() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshAll();
    void refreshField();
    void refreshTabBar();
    void rebuildResults();
    void refreshSelection();
    void refreshFooter();
    void placeFooter();
    void typed(const QString& text);
    void presentDeletion();
    void takeKeyboardBackFromAlert();
    void applyShape();
    bool showsFilterMenu() const;
    void scheduleSettle();

    QPointer<QuickSearchController> m_controller;
    foundation::ShellPreferences* m_shell;
    QuickSearchPaletteEnvironment* m_environment;
    QObject* m_link;
    QLabel* m_symbol;
    QHBoxLayout* m_fieldRow;
    QPointer<QuickSearchFilterChip> m_chip;
    QLineEdit* m_field;
    QuickSearchTabBar* m_tabBar;
    QWidget* m_area;
    QPointer<QWidget> m_results;
    QuickSearchFooter* m_footer;
    QPointer<QMessageBox> m_alert;
    bool m_footerRefreshQueued = false;
    bool m_menuShown = false;
    bool m_settleScheduled = false;
};

} // namespace vl::quicksearch
