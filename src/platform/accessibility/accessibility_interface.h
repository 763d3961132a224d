#pragma once

// The accessibility interface of other applications, as the accessibility client needs it:
// read and set attributes of elements, list and perform their actions, find the element at a
// screen point, and name an application by its process id.
//
// Every request is synchronous on the calling thread and bounded by the messaging timeout of the
// element it is made through (AccessibilityElementHandle::messagingTimeout); an application that
// does not answer in time gives `cannotComplete`. Implementations are safe to call from any
// thread. Nothing here remembers unresponsive applications or decides which process may be
// asked: that is the accessibility client's work.
#include "platform/accessibility/accessibility_element.h"
#include "platform/accessibility/accessibility_error.h"
#include "platform/accessibility/accessibility_value.h"

#include <QPointF>
#include <QRectF>
#include <QStringList>

#include <optional>
#include <vector>

namespace vl::platform {

// Who answers requests about the program's own elements, which decides the thread they may be
// made on.
enum class OwnProcessAnswering {
    // The program's own code answers in place, on the main thread: a request made elsewhere has
    // to be carried to the main thread.
    onMainThread,
    // Another component asks the program over a message bus, and the program answers on its
    // main thread: a request made on the main thread would wait for itself until it times out,
    // so it must be made elsewhere (AT-SPI and Qt's accessibility bridge).
    overBusFromMainThread,
};

class AccessibilityInterface {
public:
    virtual ~AccessibilityInterface() = default;

    // Whether the interface can be used at all (permission given, bus reachable). When it
    // cannot, every request gives `apiDisabled`.
    virtual bool isAvailable() const = 0;
    virtual OwnProcessAnswering ownProcessAnswering() const = 0;

    // The element of the application with that process id. Makes no request: whether such an
    // application exists shows at the first request made through it.
    virtual AccessibilityElement applicationElement(qint32 pid) = 0;

    // The process that owns the element; none for a null or vanished element. Not a request to
    // the application.
    virtual std::optional<qint32> processId(const AccessibilityElement& element) = 0;

    // The timeout of later requests made through this element; 0 for the backend's default.
    virtual void setMessagingTimeout(const AccessibilityElement& element, float seconds)
    {
        if (element.handle())
            element.handle()->setMessagingTimeout(seconds < 0 ? 0 : seconds);
    }

    virtual AccessibilityResult<AccessibilityValue> copyAttributeValue(const AccessibilityElement& element,
                                                                       const QString& attribute) = 0;
    virtual AccessibilityResult<QStringList> copyAttributeNames(const AccessibilityElement& element) = 0;
    virtual AccessibilityResult<QStringList> copyActionNames(const AccessibilityElement& element) = 0;
    virtual AccessibilityError setAttributeValue(const AccessibilityElement& element, const QString& attribute,
                                                 const AccessibilityValue& value) = 0;
    virtual AccessibilityError performAction(const AccessibilityElement& element, const QString& action) = 0;
    // The deepest element of the application under the point (screen coordinates); success
    // without a value when nothing of the application is there.
    virtual AccessibilityResult<AccessibilityElement> copyElementAtPosition(const AccessibilityElement& application,
                                                                            QPointF point) = 0;

    // One item of an open menu and where it shows (screen coordinates).
    struct ShowingMenuItem {
        AccessibilityElement element;
        QRectF frame;
    };
    // The items of the application's open menus: those that show, found below its menu bars,
    // its menus and what lies under `openedAt` (where the press that opened them was). An empty
    // list when no menu of the application is open; backends that cannot tell give an empty list.
    virtual AccessibilityResult<std::vector<ShowingMenuItem>> copyShowingMenuItems(const AccessibilityElement& application,
                                                                                   QPointF openedAt)
    {
        (void)application;
        (void)openedAt;
        return AccessibilityResult<std::vector<ShowingMenuItem>>::success({});
    }
};

} // namespace vl::platform
