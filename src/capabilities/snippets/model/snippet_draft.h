#pragma once

// What the editor edits before anything is saved, its validation, and the request that opens
// the editor.
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <variant>

namespace vl::snippets {

struct SnippetDraft {
    QString name;
    // Empty: no keyword.
    QString keyword;
    QString text;
    bool isSensitive = false;

    enum class Problem { missingName, keywordHasSpaces, keywordInUse, missingText };

    friend bool operator==(const SnippetDraft&, const SnippetDraft&) = default;

    // The keyword trimmed at both ends; none when nothing is left.
    std::optional<QString> normalizedKeyword() const;
    // The first problem of the draft against the keywords the other snippets use, or none.
    std::optional<Problem> problem(const QStringList& keywordsInUse) const;
};

// The sentence the editor and the settings page show for a problem.
QString message(SnippetDraft::Problem problem);

// Which editor to open: a new snippet, or the snippet with this id.
struct SnippetEditorRequest {
    // Null: a new snippet.
    QUuid editing;

    static SnippetEditorRequest makeNew() { return {}; }
    static SnippetEditorRequest edit(const QUuid& id) { return {id}; }
    bool isNew() const { return editing.isNull(); }
    // "new", or the snippet id's upper-case text.
    QString id() const;

    friend bool operator==(const SnippetEditorRequest&, const SnippetEditorRequest&) = default;
};

} // namespace vl::snippets
