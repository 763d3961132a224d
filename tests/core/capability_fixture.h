#pragma once

// A synthetic catalogue for tests: eleven capability declarations in catalogue order, shaped
// like the product's own (tabs, settings pages, the shortcut table, permission uses with every
// order, preferences), so catalogue lookups can be exercised without the real plugins.
#include "core/capability_descriptor.h"

#include <vector>

namespace vl::test {

std::vector<vl::core::CapabilityDescriptor> fixtureDescriptors();

// Forgets any earlier registration, then registers fixtureDescriptors().
void registerFixtureCatalog();

} // namespace vl::test
