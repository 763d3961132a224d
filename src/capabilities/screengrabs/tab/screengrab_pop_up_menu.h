#pragma once

// The one way the ScreenGrabs tab opens a menu of item actions: a QMenu made anew from a list of
// entries each time (separators before entries that start a group, enabled states, the key shown
// beside the title in its Linux form, object names "palette.screengrabs.shareMenu." + action),
// popped at the pointer for a right click or the Menu key, or 4 px below a chevron button. The
// menu belongs to an anchor widget held weakly: once the anchor is gone nothing opens.
//
// Keys shown are never bound by the menu: the panel binds the tab's keys.
#include "capabilities/screengrabs/tab/screengrab_detail.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

namespace vl::screengrabs {

class ScreengrabPopUpMenu final : public QObject {
    Q_OBJECT
public:
    using Run = std::function<void(ScreengrabAction)>;

    explicit ScreengrabPopUpMenu(QWidget* anchor = nullptr, QObject* parent = nullptr);

    void setAnchor(QWidget* anchor) { m_anchor = anchor; }
    QWidget* anchor() const { return m_anchor; }

    // The text shown beside an entry: only Ctrl plus one letter, Return or Backspace, or one of
    // those alone, is shown ("Ctrl+C", "Backspace"); every other chord shows nothing.
    static std::optional<QString> shownKey(const QStringList& keys);
    // A new menu of the entries; choosing one calls `run` with its action.
    static QMenu* makeMenu(const std::vector<ScreengrabDetail::MenuItem>& items, Run run, QWidget* parent);

    // At a point on the screen (a right click); none: at the anchor's top-left. Answers the menu
    // shown, or null when the anchor is gone.
    QMenu* popUp(const std::vector<ScreengrabDetail::MenuItem>& items, Run run,
                 std::optional<QPoint> globalPosition = std::nullopt);
    // 4 px below the anchor's bottom-left corner.
    QMenu* popUpBelow(const std::vector<ScreengrabDetail::MenuItem>& items, Run run);

private:
    QPointer<QWidget> m_anchor;
};

} // namespace vl::screengrabs
