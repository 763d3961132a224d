#pragma once

// The line under a shortcut row whose keys another owner took: "<keys> moved to <owner>."
#include "shortcuts/shortcut_move.h"
#include "shortcuts/shortcut_owner.h"

#include <QLabel>

namespace vl::shortcuts {

class MovedShortcutNote final : public QLabel {
    Q_OBJECT

public:
    MovedShortcutNote(ShortcutOwner owner, ShortcutMove move, QWidget* parent = nullptr);

    const ShortcutOwner& owner() const { return m_owner; }
    const ShortcutMove& move() const { return m_move; }

    static QString noteText(const ShortcutMove& move);

private:
    ShortcutOwner m_owner;
    ShortcutMove m_move;
};

} // namespace vl::shortcuts
