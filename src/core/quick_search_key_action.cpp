#include "core/quick_search_key_action.h"

#include <QHash>

namespace vl::core {

namespace {

// Functions rather than globals: descriptors may be built while other globals are initialised.
QString commandGlyph() { return QStringLiteral("⌘"); }
QString shiftGlyph() { return QStringLiteral("⇧"); }
QString deleteGlyph() { return QStringLiteral("⌫"); }

QString spokenName(const QString& key)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("⇧"), QStringLiteral("Shift")},
        {QStringLiteral("⌘"), QStringLiteral("Command")},
        {QStringLiteral("↵"), QStringLiteral("Return")},
        {QStringLiteral("↑"), QStringLiteral("Up Arrow")},
        {QStringLiteral("↓"), QStringLiteral("Down Arrow")},
        {QStringLiteral("←"), QStringLiteral("Left Arrow")},
        {QStringLiteral("→"), QStringLiteral("Right Arrow")},
        {QStringLiteral("⌫"), QStringLiteral("Delete")},
    };
    return names.value(key, key);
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

QString QuickSearchKeyAction::spokenKeys() const
{
    if (keys.isEmpty())
        return {};
    // A chord is spoken as one phrase; other key lists are alternatives ("Up Arrow or Down Arrow").
    const bool isChord = keys.first() == shiftGlyph() || keys.first() == commandGlyph();
    QStringList words;
    words.reserve(keys.size());
    for (const QString& key : keys)
        words.append(spokenName(key));
    return words.join(isChord ? QStringLiteral(" ") : QStringLiteral(" or "));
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
