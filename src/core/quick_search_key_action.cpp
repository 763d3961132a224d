#include "core/quick_search_key_action.h"

#include <QHash>

namespace vl::core {

namespace {

// Functions rather than globals: descriptors may be built while other globals are initialised.
QString commandGlyph() { return QStringLiteral("⌘"); }
QString shiftGlyph() { return QStringLiteral("⇧"); }
QString deleteGlyph() { return QStringLiteral("⌫"); }

// The Linux keycap of a footer key: Command inside a window is Ctrl, Delete is Backspace.
QString shownName(const QString& key)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("⇧"), QStringLiteral("Shift")},
        {QStringLiteral("⌘"), QStringLiteral("Ctrl")},
        {QStringLiteral("↵"), QStringLiteral("Return")},
        {QStringLiteral("⌫"), QStringLiteral("Backspace")},
    };
    return names.value(key, key);
}

QString spokenName(const QString& shown)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("↑"), QStringLiteral("Up Arrow")},
        {QStringLiteral("↓"), QStringLiteral("Down Arrow")},
        {QStringLiteral("←"), QStringLiteral("Left Arrow")},
        {QStringLiteral("→"), QStringLiteral("Right Arrow")},
    };
    return names.value(shown, shown);
}

} // namespace

QuickSearchKeyAction QuickSearchKeyAction::edit()
{
    return {QStringLiteral("Edit"), {commandGlyph(), QStringLiteral("E")}, false};
}

QuickSearchKeyAction QuickSearchKeyAction::remove()
{
    return {QStringLiteral("Remove"), {deleteGlyph()}, true};
}

QuickSearchKeyAction QuickSearchKeyAction::paste(const QString& title)
{
    return {title, {commandGlyph(), QStringLiteral("V")}, true};
}

QuickSearchKeyAction QuickSearchKeyAction::deleteAction(const QString& title)
{
    return {title, {deleteGlyph()}, true};
}

QuickSearchKeyAction QuickSearchKeyAction::space(const QString& title)
{
    return {title, {QStringLiteral("Space")}, true};
}

QuickSearchKeyAction QuickSearchKeyAction::primary(const QString& title)
{
    return {title, {QStringLiteral("↵")}, false};
}

QuickSearchKeyAction QuickSearchKeyAction::commandKey(const QString& title, const QStringList& keys,
                                                      bool needsHighlightedRow)
{
    QStringList all{commandGlyph()};
    all += keys;
    return {title, all, needsHighlightedRow};
}

bool QuickSearchKeyAction::isPaste() const
{
    return keys == QStringList{commandGlyph(), QStringLiteral("V")};
}

bool QuickSearchKeyAction::usesDeleteKey() const
{
    return !keys.isEmpty() && keys.last() == deleteGlyph();
}

namespace {

// A chord starts with a modifier; other key lists are alternatives ("↑", "↓").
bool isChord(const QStringList& keys)
{
    return !keys.isEmpty() && (keys.first() == shiftGlyph() || keys.first() == commandGlyph());
}

} // namespace

QStringList QuickSearchKeyAction::shownKeys() const
{
    QStringList shown;
    if (!isChord(keys)) {
        for (const QString& key : keys)
            shown.append(shownName(key));
        return shown;
    }
    // Linux writes Ctrl before Shift.
    const bool command = keys.contains(commandGlyph());
    const bool shift = keys.contains(shiftGlyph());
    if (command)
        shown.append(shownName(commandGlyph()));
    if (shift)
        shown.append(shownName(shiftGlyph()));
    for (const QString& key : keys) {
        if (key != commandGlyph() && key != shiftGlyph())
            shown.append(shownName(key));
    }
    return shown;
}

QString QuickSearchKeyAction::spokenKeys() const
{
    QStringList words;
    for (const QString& key : shownKeys())
        words.append(spokenName(key));
    return words.join(isChord(keys) ? QStringLiteral(" ") : QStringLiteral(" or "));
}

QString QuickSearchKeyAction::accessibilityLabel(const QString& text) const
{
    return text + QStringLiteral(", ") + spokenKeys();
}

QString QuickSearchKeyAction::description() const
{
    return title + QLatin1Char(' ') + keys.join(QString());
}

void QuickSearchClick::route(const QuickSearchClick& click, QuickSearchClickAction action,
                             const std::function<void()>& select, const std::function<void()>& activate,
                             const std::function<void()>& commandClick)
{
    const bool handlesCommandClick = static_cast<bool>(commandClick);
    if (const auto* single = std::get_if<Click>(&click.kind)) {
        if (single->withCommand && handlesCommandClick) {
            if (single->count == 1) {
                select();
                commandClick();
            }
            return;
        }
        if (action == QuickSearchClickAction::selects) {
            select();
            return;
        }
        if (single->count == 1) {
            select();
            activate();
        }
        return;
    }
    // A double click acts only on tabs where the first click merely selected.
    const auto& twice = std::get<DoubleClick>(click.kind);
    if (action == QuickSearchClickAction::selects && !(twice.withCommand && handlesCommandClick))
        activate();
}

} // namespace vl::core
