#pragma once

// Programming errors that no input can cause stop the process at once: the failure is logged
// (file, line and message) and the process aborts. Never used for conditions a user can reach.
#include <source_location>

namespace vl::support {

[[noreturn]] void preconditionFailure(const char* condition, const char* message,
                                      std::source_location where = std::source_location::current());

} // namespace vl::support

#define VL_PRECONDITION(cond, message)                                                  \
    do {                                                                                \
        if (!(cond)) [[unlikely]]                                                       \
            ::vl::support::preconditionFailure(#cond, message);                         \
    } while (false)

#define VL_PRECONDITION_FAILURE(message) ::vl::support::preconditionFailure("false", message)
