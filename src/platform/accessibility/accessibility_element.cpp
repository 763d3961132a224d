#include "platform/accessibility/accessibility_element.h"

namespace vl::platform {

QString AccessibilityElement::token() const
{
    return QString::number(identityHash(), 16);
}

} // namespace vl::platform
