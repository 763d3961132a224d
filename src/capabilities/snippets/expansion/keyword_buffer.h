#pragma once

// The last few typed characters and the keyword table they are matched against. Lengths are in
// characters as the user sees them (grapheme clusters); the suffix test is case-sensitive.
#include "capabilities/snippets/model/snippet.h"
#include "foundation/typed_key.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace vl::snippets {

namespace KeywordExpansion {
struct Entry {
    QString keyword;
    QUuid snippetID;
    friend bool operator==(const Entry&, const Entry&) = default;
};
// Every usable keyword (not empty, no white space), longest first, library order among equals.
std::vector<Entry> entries(const std::vector<Snippet>& snippets);
// The number of grapheme clusters of the text.
int characterCount(const QString& text);
// The text without its last grapheme cluster (what one Delete press erases); empty stays empty.
QString withoutLastCharacter(const QString& text);
} // namespace KeywordExpansion

struct KeywordBuffer {
    struct Match {
        QUuid snippetID;
        int length = 0;
        friend bool operator==(const Match&, const Match&) = default;
    };

    QString typed;

    std::optional<Match> input(const foundation::TypedKey& key, const std::vector<KeywordExpansion::Entry>& entries);
};

} // namespace vl::snippets
