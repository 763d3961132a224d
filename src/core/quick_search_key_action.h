#pragma once

// A titled keyboard hint of the Quick Search footer, and the routing of a click on a row.
#include <QString>
#include <QStringList>

#include <functional>
#include <variant>

namespace vl::core {

struct QuickSearchKeyAction {
    QString title;
    QStringList keys; // the stored form: modifier glyphs and key names
    bool needsHighlightedRow = false;

    friend bool operator==(const QuickSearchKeyAction&, const QuickSearchKeyAction&) = default;

    static QuickSearchKeyAction edit();
    static QuickSearchKeyAction remove();
    static QuickSearchKeyAction paste(const QString& title);
    static QuickSearchKeyAction deleteAction(const QString& title); // `delete` is a C++ keyword
    static QuickSearchKeyAction space(const QString& title);
    // The tab's primary action, on Return.
    static QuickSearchKeyAction primary(const QString& title);
    static QuickSearchKeyAction commandKey(const QString& title, const QStringList& keys, bool needsHighlightedRow);

    bool isPaste() const;
    bool usesDeleteKey() const;
    // The keys as a Linux keyboard names them, for the footer's keycaps: Command is Ctrl inside
    // the window and leads a chord ({"Ctrl", "Shift", "Return"}), Delete is Backspace.
    QStringList shownKeys() const;
    // The shown keys spoken: one phrase for a chord, alternatives joined with "or".
    QString spokenKeys() const;
    QString accessibilityLabel(const QString& text) const;
    // The title, a blank, and the keys joined with nothing between them.
    QString description() const;
};

enum class QuickSearchClickAction { acts, selects };

struct QuickSearchClick {
    struct Click {
        int count = 1;
        bool withCommand = false;
        friend bool operator==(const Click&, const Click&) = default;
    };
    struct DoubleClick {
        bool withCommand = false;
        friend bool operator==(const DoubleClick&, const DoubleClick&) = default;
    };
    std::variant<Click, DoubleClick> kind;

    static QuickSearchClick click(int count, bool withCommand) { return {Click{count, withCommand}}; }
    static QuickSearchClick doubleClick(bool withCommand) { return {DoubleClick{withCommand}}; }
    friend bool operator==(const QuickSearchClick&, const QuickSearchClick&) = default;

    // Runs the actions the click calls for, in order. commandClick is empty when the tab content
    // does not handle Command-clicks.
    static void route(const QuickSearchClick& click, QuickSearchClickAction action,
                      const std::function<void()>& select, const std::function<void()>& activate,
                      const std::function<void()>& commandClick = {});
};

} // namespace vl::core
