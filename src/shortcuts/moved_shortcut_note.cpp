#include "shortcuts/moved_shortcut_note.h"

#include "core/shortcut_display.h"

namespace vl::shortcuts {

MovedShortcutNote::MovedShortcutNote(ShortcutOwner owner, ShortcutMove move, QWidget* parent)
    : QLabel(noteText(move), parent)
    , m_owner(owner)
    , m_move(std::move(move))
{
    setObjectName(QStringLiteral("shortcut.moved.") + m_owner.id());
    setWordWrap(true);
}

QString MovedShortcutNote::noteText(const ShortcutMove& move)
{
    return core::ShortcutDisplay::text(move.binding) + QStringLiteral(" moved to ") + move.to.fullTitle() + QStringLiteral(".");
}

} // namespace vl::shortcuts
