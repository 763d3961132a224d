#include "capabilities/snippets/model/snippet_draft.h"

#include "capabilities/snippets/model/snippet.h"
#include "support/coding.h"

#include <algorithm>

namespace vl::snippets {

std::optional<QString> SnippetDraft::normalizedKeyword() const
{
    const QString trimmed = trimmedText(keyword);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<SnippetDraft::Problem> SnippetDraft::problem(const QStringList& keywordsInUse) const
{
    if (trimmedText(name).isEmpty())
        return Problem::missingName;
    if (const std::optional<QString> word = normalizedKeyword()) {
        if (std::any_of(word->begin(), word->end(), [](QChar c) { return c.isSpace(); }))
            return Problem::keywordHasSpaces;
        for (const QString& used : keywordsInUse)
            if (word->compare(used, Qt::CaseInsensitive) == 0)
                return Problem::keywordInUse;
    }
    if (trimmedText(text).isEmpty())
        return Problem::missingText;
    return std::nullopt;
}

QString message(SnippetDraft::Problem problem)
{
    switch (problem) {
    case SnippetDraft::Problem::missingName:
        return QStringLiteral("Give the snippet a name.");
    case SnippetDraft::Problem::keywordHasSpaces:
        return QStringLiteral("A keyword can\u2019t contain spaces.");
    case SnippetDraft::Problem::keywordInUse:
        return QStringLiteral("Another snippet already uses this keyword.");
    case SnippetDraft::Problem::missingText:
        return QStringLiteral("Enter the text to save.");
    }
    return {};
}

QString SnippetEditorRequest::id() const
{
    return isNew() ? QStringLiteral("new") : support::uuidText(editing);
}

} // namespace vl::snippets
