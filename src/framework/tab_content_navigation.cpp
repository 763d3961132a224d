#include "framework/tab_content_navigation.h"

#include <QStringList>

#include <algorithm>

namespace vl::app {

std::optional<int> gridSelection(QuickSearchMove move, int row, const std::vector<int>& sectionCounts, int columns)
{
    long total = 0;
    for (const int count : sectionCounts)
        total += std::max(count, 0);
    if (sectionCounts.empty() || columns <= 0 || row < 0 || row >= total)
        return std::nullopt;
    switch (move) {
    case QuickSearchMove::left:
        return row == 0 ? std::nullopt : std::optional<int>(row - 1);
    case QuickSearchMove::right:
        return row == total - 1 ? std::nullopt : std::optional<int>(row + 1);
    case QuickSearchMove::up:
    case QuickSearchMove::down:
        break;
    }
    struct VisualRow {
        int start;
        int length;
    };
    std::vector<VisualRow> rows;
    int sectionStart = 0;
    for (const int count : sectionCounts) {
        for (int offset = 0; offset < count; offset += columns)
            rows.push_back({ sectionStart + offset, std::min(columns, count - offset) });
        sectionStart += std::max(count, 0);
    }
    const auto current = std::find_if(rows.begin(), rows.end(),
        [row](const VisualRow& visual) { return row >= visual.start && row < visual.start + visual.length; });
    const int column = row - current->start;
    const auto index = current - rows.begin();
    const auto targetIndex = move == QuickSearchMove::up ? index - 1 : index + 1;
    if (targetIndex < 0 || targetIndex >= static_cast<long>(rows.size()))
        return std::nullopt;
    const VisualRow& target = rows[static_cast<size_t>(targetIndex)];
    return target.start + std::min(column, target.length - 1);
}

std::optional<QKeyCombination> keyboardShortcut(const core::QuickSearchKeyAction& action)
{
    QStringList keys = action.keys;
    Qt::KeyboardModifiers modifiers;
    if (!keys.isEmpty() && keys.first() == QStringLiteral("⌘")) {
        modifiers = Qt::ControlModifier;
        keys.removeFirst();
    }
    if (keys.size() != 1)
        return std::nullopt;
    const QString key = keys.first();
    if (key == QStringLiteral("↵"))
        return QKeyCombination(modifiers, Qt::Key_Return);
    if (key == QStringLiteral("⌫"))
        return QKeyCombination(modifiers, Qt::Key_Backspace);
    if (key.size() != 1)
        return std::nullopt;
    const QChar character = key.front().toLower();
    if (character < QLatin1Char('a') || character > QLatin1Char('z'))
        return std::nullopt;
    return QKeyCombination(modifiers, static_cast<Qt::Key>(Qt::Key_A + (character.unicode() - 'a')));
}

int selectionAfterDeletion(int deletedRow, int newRowCount)
{
    return std::max(0, std::min(deletedRow, newRowCount - 1));
}

} // namespace vl::app
