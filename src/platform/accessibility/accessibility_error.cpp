#include "platform/accessibility/accessibility_error.h"

namespace vl::platform {

QString toString(AccessibilityError error)
{
    switch (error) {
    case AccessibilityError::success: return QStringLiteral("success");
    case AccessibilityError::failure: return QStringLiteral("failure");
    case AccessibilityError::illegalArgument: return QStringLiteral("illegalArgument");
    case AccessibilityError::invalidElement: return QStringLiteral("invalidElement");
    case AccessibilityError::cannotComplete: return QStringLiteral("cannotComplete");
    case AccessibilityError::attributeUnsupported: return QStringLiteral("attributeUnsupported");
    case AccessibilityError::actionUnsupported: return QStringLiteral("actionUnsupported");
    case AccessibilityError::noValue: return QStringLiteral("noValue");
    case AccessibilityError::notImplemented: return QStringLiteral("notImplemented");
    case AccessibilityError::apiDisabled: return QStringLiteral("apiDisabled");
    }
    return QStringLiteral("failure");
}

} // namespace vl::platform
