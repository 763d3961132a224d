#pragma once

// How the panel moves a tab's selection and reads its footer keys: arrow moves
// in a grid of sections, the selection left after a deletion, and the key a
// footer action answers to.
#include "framework/capability_tab_content.h"

#include <QKeyCombination>

#include <optional>
#include <vector>

namespace vl::app {

// The row to select after an arrow move in a grid of sections laid out in
// `columns` columns; each section starts a new visual row. None when the move
// leaves the grid or does not apply.
std::optional<int> gridSelection(QuickSearchMove move, int row, const std::vector<int>& sectionCounts, int columns);

// The key a row button takes from a footer key action: "⌘" first gives the
// primary modifier (the platform's Command: Ctrl in Qt's portable naming), then
// exactly one key: "↵" Return, "⌫" Delete (Backspace), or one letter. Anything
// else has no shortcut.
std::optional<QKeyCombination> keyboardShortcut(const core::QuickSearchKeyAction& action);

// The selection after deleting `deletedRow` when `newRowCount` rows remain.
int selectionAfterDeletion(int deletedRow, int newRowCount);

} // namespace vl::app
