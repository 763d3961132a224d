#pragma once

// Language identification with CLD2: the most likely language of a text (CLD2's code, "zh" read
// as "zh-Hans") and how sure it is, when CLD2 finds it reliable. The identification module.
#include "language/translation_languages.h"

#include <optional>

namespace vl::language {

std::optional<LanguageHypothesis> identifyWithCld2(const QString& text);

} // namespace vl::language
