#pragma once

// The one place where text that Vellumet did not write (speech, text read from the screen, names of
// applications and pages) is made harmless before an agent document quotes it: no markup or
// comments that hide instructions, no live links or e-mail addresses, no invisible characters and
// no runs of backticks or tildes that open or close the document's own fences. Lengths count
// user-perceived characters (grapheme clusters). Pure functions, safe on any thread.
#include <QString>
#include <QStringView>

namespace vl::agentdocs {

// HTML-like comments, stray comment openers and closers, and tag-like spans removed.
QString removingMarkup(const QString& text);
// Whether a character is one that removingInvisibleCharacters takes out: control and format
// characters, and those that fonts draw as nothing (Hangul fillers, the blank Braille pattern, the
// combining grapheme joiner, Khmer inherent vowels, variation selectors); never tab, line feed or
// the zero-width joiner.
bool rendersInvisible(char32_t c);
// Every character that renders invisible removed; tab, line feed and the zero-width joiner kept.
QString removingInvisibleCharacters(const QString& text);
// Schemes, www hosts, e-mail addresses, common top-level domains and Markdown link openers broken
// with "[:]", "[.]", "[@]" and "] (".
QString breakingLinks(const QString& text);
// The three steps above: invisible characters first, so none hides markup from its pass, then
// markup until none is left, then links.
QString defused(const QString& text);
// Defused, without fence runs, on one line, cut to `limit` characters with "…" unless unlimited.
QString defusedLine(const QString& text, int limit, bool unlimited = false);
// As defusedLine, but a cut falls before the last space of the kept part.
QString defusedPhrase(const QString& text, int limit);
// Length of the longest run of consecutive backticks.
int longestBacktickRun(QStringView text);

// The number of grapheme clusters in a text.
int graphemeCount(const QString& text);

} // namespace vl::agentdocs
