#pragma once

// The accessibility interface over element trees that tests (and a desktop-less run) build: one
// application element per process id with elements below it, their attributes and actions.
// Applications can be made slow (they answer after a delay, so a request whose messaging timeout
// is shorter gives `cannotComplete`) or unresponsive (every request gives `cannotComplete`).
// Every request is counted and logged with its process and thread, so tests can see what was
// sent and what was not.
//
// "AXParent", "AXChildren", "AXWindows" and "AXFrame" follow from the tree and the stored
// position and size unless a test sets them; a test can hide any attribute or force an error for
// it. A password field (subrole "AXSecureTextField") never gives its value, whatever is stored.
#include "platform/accessibility/accessibility_interface.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <map>
#include <mutex>

class QThread;

namespace vl::platform {

class SimulatedAccessibility final : public AccessibilityInterface {
public:
    enum class RequestKind { attributeValue, attributeNames, actionNames, setAttribute, performAction, elementAtPosition,
                             showingMenuItems };

    struct Request {
        qint32 pid = 0;
        RequestKind kind = RequestKind::attributeValue;
        QString name; // attribute or action; empty for the others
        QThread* thread = nullptr;
        float messagingTimeout = 0; // of the element the request went through
    };

    SimulatedAccessibility();

    // ---- building ---------------------------------------------------------------------------

    AccessibilityElement addApplication(qint32 pid, const QString& title = {});
    // A child appended below the parent, with its role and attributes.
    AccessibilityElement addElement(const AccessibilityElement& parent, const QString& role,
                                    const QHash<QString, AccessibilityValue>& attributes = {});
    void setAttribute(const AccessibilityElement& element, const QString& attribute, const AccessibilityValue& value);
    // The attribute is then unsupported, also the derived ones.
    void hideAttribute(const AccessibilityElement& element, const QString& attribute);
    // Requests for this attribute give the error (for example `noValue`).
    void setAttributeError(const AccessibilityElement& element, const QString& attribute, AccessibilityError error);
    // Stores "AXPosition" and "AXSize".
    void setFrame(const AccessibilityElement& element, const QRectF& frame);
    void setActions(const AccessibilityElement& element, const QStringList& actions);
    // Whether the element's process id can be read (a stale reference cannot).
    void setProcessIdReadable(const AccessibilityElement& element, bool readable);
    // The element is answered by another process than its application's (an embedded view).
    void setOwningProcess(const AccessibilityElement& element, qint32 pid);
    // The element and everything below it vanish: later requests give `invalidElement`.
    void remove(const AccessibilityElement& element);

    // ---- behaviour --------------------------------------------------------------------------

    void setAvailable(bool available);
    void setOwnProcessAnswering(OwnProcessAnswering answering);
    // Every request to the application gives `cannotComplete` (until set back).
    void setUnresponsive(qint32 pid, bool unresponsive);
    // The application answers after this many seconds: requests whose timeout is shorter give
    // `cannotComplete`. Nothing actually waits.
    void setAnswerDelay(qint32 pid, double seconds);
    // The timeout of elements whose own timeout is 0 (the system's default is six seconds).
    void setDefaultTimeout(double seconds);

    // ---- observation ------------------------------------------------------------------------

    int requestCount() const;
    int requestCount(qint32 pid) const;
    QList<Request> requests() const;
    void resetRequests();
    // The actions performed on the element, in order.
    QStringList performedActions(const AccessibilityElement& element) const;

    // ---- AccessibilityInterface -------------------------------------------------------------

    bool isAvailable() const override;
    OwnProcessAnswering ownProcessAnswering() const override;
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
    // The menu items with a frame below the application's menus (not those of a menu bar): a
    // test shows a menu by adding its items and closes it by removing them.
    AccessibilityResult<std::vector<ShowingMenuItem>> copyShowingMenuItems(const AccessibilityElement& application,
                                                                           QPointF openedAt) override;

private:
    struct Node {
        qint32 pid = 0;
        quint64 parent = 0; // 0 for an application
        std::vector<quint64> children;
        QHash<QString, AccessibilityValue> attributes;
        QSet<QString> hidden;
        QHash<QString, AccessibilityError> errors;
        QStringList actions;
        QStringList performed;
        bool pidReadable = true;
    };

    quint64 idOf(const AccessibilityElement& element) const;
    AccessibilityElement elementFor(quint64 id) const;
    Node& nodeFor(const AccessibilityElement& element); // precondition: exists
    // Logs the request and decides whether the application answers it; success when it does.
    AccessibilityError admit(const AccessibilityElement& element, RequestKind kind, const QString& name,
                             const Node** node);
    std::optional<AccessibilityValue> derivedAttribute(quint64 id, const Node& node, const QString& attribute) const;
    AccessibilityResult<AccessibilityValue> readAttribute(quint64 id, const Node& node, const QString& attribute) const;
    std::optional<QRectF> frameOf(const Node& node) const;
    quint64 deepestAt(quint64 id, QPointF point) const;
    void removeSubtree(quint64 id);

    mutable std::mutex m_mutex;
    std::map<quint64, Node> m_nodes;
    QHash<qint32, quint64> m_applications;
    QSet<qint32> m_unresponsive;
    QHash<qint32, double> m_answerDelay;
    double m_defaultTimeout = 6.0;
    bool m_available = true;
    OwnProcessAnswering m_ownProcessAnswering = OwnProcessAnswering::onMainThread;
    QList<Request> m_requests;
    quint64 m_nextId = 1;
};

} // namespace vl::platform
