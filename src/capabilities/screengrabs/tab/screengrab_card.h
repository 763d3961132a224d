#pragma once

// One item of the ScreenGrabs grid: its picture (with the share badge and, while hovered or
// selected, its delete button), its title and its age ("5 min. ago", or "Moved or deleted" for a
// recording whose files went). A click on the picture goes to the panel; a right click or the
// Menu key opens the item's menu; the border tells selected (accent, 3 px), highlighted (2 px) or
// neither (1 px).
#include "capabilities/screengrabs/history/screengrab.h"
#include "capabilities/screengrabs/tab/screengrab_detail.h"
#include "core/quick_search_key_action.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace vl::screengrabs {

class ScreengrabPicture;
class ScreengrabPopUpMenu;
class ScreengrabRecordingLibrary;

// "now", "5 min. ago", "3 hr. ago", "yesterday", "4 days ago".
QString screengrabAge(const QDateTime& when, const QDateTime& now);

class ScreengrabCard final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        Screengrab item;
        bool isSelected = false;
        ScreengrabRecordingLibrary* recordings = nullptr;
        QString copyTitle;
        std::optional<AgentDocumentRow> agent;
        std::optional<ShareRow> share;
        core::QuickSearchClickAction clickAction = core::QuickSearchClickAction::selects;
        std::function<void(const core::QuickSearchClick&)> click;
        std::function<void(ScreengrabAction)> run;
    };

    explicit ScreengrabCard(Inputs inputs, QWidget* parent = nullptr);
    ~ScreengrabCard() override;

    const Inputs& inputs() const { return m_inputs; }
    void setSelected(bool selected);
    void setHovering(bool hovering);
    bool isHovering() const { return m_hovering; }
    bool isHighlighted() const;
    // Rewrites the age line against `now`.
    void refreshAge(const QDateTime& now);
    // New agent-document and share state: the badge and the menu follow.
    void setRows(const std::optional<AgentDocumentRow>& agent, const std::optional<ShareRow>& share);

    ScreengrabPicture* picture() const { return m_picture; }
    QPushButton* hoverButton() const { return m_hoverButton; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* ageLabel() const { return m_age; }
    ScreengrabPopUpMenu* menu() const { return m_menu; }
    // Opens the item's menu at a point on the screen, or at the card's top-left; the menu, or
    // null when nothing opened.
    QMenu* popUpMenu(std::optional<QPoint> globalPosition = std::nullopt);
    // The hover button's title: "Delete", "Move to Trash" or "Remove".
    static QString hoverTitle(const Screengrab& item);
    // The title as it fits in `width`: whole, or with whole words taken out and "…" in their
    // place, never a word cut.
    static QString elidedTitle(const QString& title, const QFontMetrics& metrics, int width);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void placeHoverButton();
    void updateLook();

    Inputs m_inputs;
    bool m_hovering = false;
    ScreengrabPicture* m_picture;
    QPushButton* m_hoverButton;
    QLabel* m_title;
    QLabel* m_age;
    ScreengrabPopUpMenu* m_menu;
};

} // namespace vl::screengrabs
