#pragma once

// The footer over the bottom edge of the results area: a round settings button on the left and a
// capsule of key hints on the right. The navigation hints follow from three flags; the action
// hints are the current tab's footer actions. When the panel is too narrow the footer drops
// "Select" first, then "Change Tab"; the settings button and the action hints always stay.
#include "framework/capability_tab_content.h"
#include "core/quick_search_key_action.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;

namespace vl::quicksearch {

// The round gear button; its tooltip is the title and the shortcut in parentheses.
class QuickSearchSettingsButton final : public QAbstractButton {
    Q_OBJECT
public:
    QuickSearchSettingsButton(const QString& title, const QString& shortcut, QWidget* parent = nullptr);

    bool isHovering() const { return m_hovering; }
    QSize sizeHint() const override { return {38, 38}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    bool m_hovering = false;
};

// The capsule of hints: navigation hints, the primary action on Return (in the primary colour),
// then the secondary actions. It takes no clicks: the pointer reaches what lies beneath.
class QuickSearchFooterHints final : public QWidget {
    Q_OBJECT
public:
    QuickSearchFooterHints(std::vector<core::QuickSearchKeyAction> navigation, app::QuickSearchFooterActions actions,
                           QWidget* parent = nullptr);

    // A hint as shown: its title, its caps, whether it is the emphasised primary one.
    struct Hint {
        QString title;
        QStringList caps;
        bool isPrimary = false;
        QString accessibleName;
    };
    const std::vector<Hint>& hints() const { return m_hints; }
    // The caps of an action: one cap for a chord ("Ctrl+V"), one per key for alternatives.
    static QStringList capsOf(const core::QuickSearchKeyAction& action);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Hint> m_hints;
};

class QuickSearchFooter final : public QWidget {
    Q_OBJECT
public:
    // The settings button is laid over the footer as a child of `parent`.
    explicit QuickSearchFooter(QWidget* parent = nullptr);
    ~QuickSearchFooter() override;

    static constexpr int footerHeight = 38 + 2 * 10;
    // The space a pane of text leaves at its end, so that its last line scrolls clear of the
    // footer that lies over the bottom of the results.
    static constexpr int clearance = footerHeight + 8;

    // The navigation hints: "Select" on ← → ↑ ↓ while a grid is browsed; else "Select" on ↓ for a
    // grid, ↑ ↓ for a list, followed by "Change Tab" on ← → while the search is empty.
    static std::vector<core::QuickSearchKeyAction> navigationHints(bool isGrid, bool isBrowsingGrid,
                                                                   bool isSearchEmpty);

    void setContent(bool isGrid, bool isBrowsingGrid, bool isSearchEmpty, app::QuickSearchFooterActions actions);
    std::function<void()> openSettings;

    // 0: every navigation hint; 1: without "Select"; 2: none.
    int arrangement() const { return m_arrangement; }
    QuickSearchFooterHints* hints() const { return m_hints; }
    QuickSearchSettingsButton* settingsButton() const { return m_settings; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void arrange();
    void placeSettingsButton();

    QPointer<QuickSearchSettingsButton> m_settings;
    QuickSearchFooterHints* m_hints = nullptr;
    QHBoxLayout* m_layout;
    std::vector<core::QuickSearchKeyAction> m_navigation;
    app::QuickSearchFooterActions m_actions;
    int m_arrangement = -1;
};

} // namespace vl::quicksearch
