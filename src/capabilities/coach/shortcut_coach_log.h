#pragma once

// The coach's log of failed steps (category "shortcut-coach").
#include "foundation/failure_log.h"

namespace vl::coach {

const foundation::FailureLog& shortcutCoachFailureLog();

} // namespace vl::coach
