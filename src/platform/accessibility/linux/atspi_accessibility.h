#pragma once

// The accessibility interface over AT-SPI 2, the Linux desktop's accessibility bus. Elements of
// other applications answer in the interface's names (atspi_vocabulary.h holds the translation):
// - roles, subroles and states: "AXRole", "AXSubrole", "AXEnabled", "AXFocused", "AXSelected";
// - texts: "AXTitle" (the name), "AXDescription", "AXIdentifier" (the accessible id),
//   "AXRoleDescription", "AXValue" (text, the current value of sliders and the like, 0 or 1 for
//   check boxes and radio buttons; never the text of a password field);
// - geometry in screen coordinates: "AXPosition", "AXSize", "AXFrame";
// - the tree: "AXParent" (none above the application), "AXChildren", "AXWindow",
//   "AXTopLevelUIElement", and for applications "AXWindows", "AXMainWindow", "AXFocusedWindow",
//   "AXFocusedUIElement", "AXMenuBar";
// - menu items: the four menu-item shortcut attributes from the item's key binding.
// Actions map to "AXPress", "AXShowMenu", "AXIncrement", ...; others keep their AT-SPI names.
//
// Every call runs on the AT-SPI worker thread (atspi_connection.h) and waits there for the
// application at most the element's messaging timeout (the default below when it is 0); a call
// that runs out of time gives `cannotComplete`. Calls queue behind each other on that thread.
// Requests about this program's own elements must not be made on the main thread (it is the
// one that answers them): `ownProcessAnswering` says so, and the accessibility client obeys.
#include "platform/accessibility/accessibility_interface.h"

namespace vl::platform {

class AtspiAccessibility final : public AccessibilityInterface {
public:
    // The timeout of elements whose own timeout is 0.
    static constexpr double defaultTimeoutSeconds = 2.0;

    AtspiAccessibility() = default;

    // Connects to the accessibility bus on first call (and tries again later while there is none).
    bool isAvailable() const override;

    // How many applications' process ids are remembered (by bus name). Looking an application
    // up forgets those that left the desktop; for diagnostics and tests.
    static int rememberedProcessCount();
    OwnProcessAnswering ownProcessAnswering() const override { return OwnProcessAnswering::overBusFromMainThread; }

    AccessibilityElement applicationElement(qint32 pid) override;
    std::optional<qint32> processId(const AccessibilityElement& element) override;
    AccessibilityResult<AccessibilityValue> copyAttributeValue(const AccessibilityElement& element,
                                                               const QString& attribute) override;
    AccessibilityResult<QStringList> copyAttributeNames(const AccessibilityElement& element) override;
    AccessibilityResult<QStringList> copyActionNames(const AccessibilityElement& element) override;
    AccessibilityError setAttributeValue(const AccessibilityElement& element, const QString& attribute,
                                         const AccessibilityValue& value) override;
    AccessibilityError performAction(const AccessibilityElement& element, const QString& action) override;
    AccessibilityResult<AccessibilityElement> copyElementAtPosition(const AccessibilityElement& application,
                                                                    QPointF point) override;
    AccessibilityResult<std::vector<ShowingMenuItem>> copyShowingMenuItems(const AccessibilityElement& application,
                                                                           QPointF openedAt) override;
};

} // namespace vl::platform
