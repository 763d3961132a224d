#pragma once

// The order of the Snippets settings table by one column, and the selection of shown rows the
// page acts on (deleting, marking sensitive), with the texts of the deletion alert.
#include "capabilities/snippets/model/snippet.h"

#include <QUuid>

#include <set>
#include <vector>

namespace vl::snippets {

struct SnippetTableSort {
    enum class Column { name, keyword, snippet };
    Column column = Column::name;
    bool reverse = false;

    // Negative, zero or positive. Text compares in the user's locale ignoring case, accents and
    // width, with digit runs by value. Snippets without a keyword always follow those with one,
    // in ascending name order, whatever the direction.
    int compare(const Snippet& a, const Snippet& b) const;
    // The rows sorted (stable) by this order.
    std::vector<Snippet> sorted(std::vector<Snippet> rows) const;

    friend bool operator==(const SnippetTableSort&, const SnippetTableSort&) = default;
};

// "••••••" for a sensitive snippet, else the one-line preview of its text.
QString tablePreview(const Snippet& snippet);

struct SnippetTableSelection {
    std::vector<Snippet> snippets;

    // The shown rows whose ids are in `ids`, in the order shown.
    static SnippetTableSelection of(const std::set<QUuid>& ids, const std::vector<Snippet>& shown);
    std::set<QUuid> ids() const;
    bool containsSensitive() const;
    bool isEmpty() const { return snippets.empty(); }
    QString deletionTitle() const;
    QString deletionMessage() const;

    friend bool operator==(const SnippetTableSelection&, const SnippetTableSelection&) = default;
};

} // namespace vl::snippets
