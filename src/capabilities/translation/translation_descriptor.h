#pragma once

// The declaration of the Translation capability: its Translate tab, page, shortcut (unbound by
// default) and the two language preferences, whose defaults follow the user's preferred
// languages.
#include "core/capability_descriptor.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace vl::translation {

// Built once on first use from the system's preferred languages; every call returns a copy of
// the same value.
vl::core::CapabilityDescriptor translationDescriptor();

// The same declaration for the given preferred languages (most preferred first), such as
// "fr-CA" or "zh-Hant-TW", and the (source, target) pairs the translator has installed; none
// keeps the suggested pair as it is.
vl::core::CapabilityDescriptor translationDescriptor(const QStringList& preferredLanguages,
                                                    const std::vector<std::pair<QString, QString>>& installedPairs = {});

} // namespace vl::translation
