#pragma once

// The outcome of one request to another application's accessibility interface. Backends map
// their own failures onto these cases; callers above the platform layer decide only on the case.
#include "support/enum_names.h"

#include <QString>

#include <array>
#include <optional>

namespace vl::platform {

enum class AccessibilityError {
    success,
    // Generic failure the backend could not classify.
    failure,
    illegalArgument,
    // The element no longer exists (window closed, application quit) or never resolved.
    invalidElement,
    // The application did not answer within the messaging timeout (or is gone mid-request).
    cannotComplete,
    attributeUnsupported,
    actionUnsupported,
    // The attribute exists but has no value now (also: a value that is never disclosed).
    noValue,
    // The backend cannot do this at all (for example moving a window through AT-SPI).
    notImplemented,
    // Accessibility is off for this process: no bus, no permission.
    apiDisabled,
};

constexpr std::array<AccessibilityError, 10> allCasesOf(AccessibilityError)
{
    return {AccessibilityError::success,         AccessibilityError::failure,
            AccessibilityError::illegalArgument, AccessibilityError::invalidElement,
            AccessibilityError::cannotComplete,  AccessibilityError::attributeUnsupported,
            AccessibilityError::actionUnsupported, AccessibilityError::noValue,
            AccessibilityError::notImplemented,  AccessibilityError::apiDisabled};
}

QString toString(AccessibilityError error);

// A value together with the outcome that produced it; `value` is empty unless `error` is
// `success` (and may be empty on success where the operation says so).
template <class T>
struct AccessibilityResult {
    AccessibilityError error = AccessibilityError::failure;
    std::optional<T> value;

    static AccessibilityResult success(T v) { return {AccessibilityError::success, std::move(v)}; }
    static AccessibilityResult failed(AccessibilityError e) { return {e, std::nullopt}; }
    bool ok() const { return error == AccessibilityError::success; }
};

} // namespace vl::platform
