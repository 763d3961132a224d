// The shared synthetic catalogue of the core tests, built into this binary as well (its source
// lives with the core tests).
#include "core/capability_fixture.cpp" // NOLINT(bugprone-suspicious-include)
