#pragma once

// The word helpers of Quick Search matching. Texts are compared in their folded form: letter case
// and diacritics do not count ("Plúgins" and "plugins" are the same word).
#include <QString>
#include <QStringList>

namespace vl::quicksearch {

// The case- and diacritic-insensitive form of a text. Plain ASCII takes a fast path that gives
// the same result as the full folding.
QString foldForSearch(const QString& text);

// The maximal runs of letters and numbers; every other character separates, and empty words are
// dropped.
QStringList splitIntoWords(const QString& text);

// The words of the folded text, in order and with repetitions.
QStringList searchWords(const QString& text);

} // namespace vl::quicksearch
