#pragma once

// The folded form of a text for case- and diacritic-insensitive matching: two texts that differ
// only in letter case or accents fold to the same text ("Ärger" and "arger", "Café" and "CAFE").
#include <QString>

namespace vl::support {

// Decomposes (NFD), drops the non-spacing marks (accents, umlauts, cedillas, the dot of "İ"),
// case-folds, and recomposes (NFC, so scripts such as Hangul stay whole).
// - "ß" and "ẞ" fold to "ss" (as full case folding does), so "Straße" matches "STRASSE".
// - Letters that are not a base letter plus a mark stay distinct: "ø", "ł", "æ", "đ".
// - Spacing marks (vowel signs of Indic scripts) are kept; character width is not folded
//   (full-width "Ａ" stays apart from "a"); the folding is the same in every locale.
QString foldCaseAndDiacritics(const QString& text);

} // namespace vl::support
