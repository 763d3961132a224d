#include "platform/accessibility/simulated_accessibility.h"

#include "platform/accessibility/accessibility_names.h"
#include "support/precondition.h"

#include <QThread>

#include <functional>

namespace vl::platform {

namespace {

class SimulatedElementHandle final : public AccessibilityElementHandle {
public:
    SimulatedElementHandle(const void* owner, quint64 id, qint32 pid)
        : owner(owner)
        , id(id)
        , pid(pid)
    {
    }

    bool isSameElement(const AccessibilityElementHandle& other) const override
    {
        const auto* that = dynamic_cast<const SimulatedElementHandle*>(&other);
        if (!that || that->owner != owner)
            return false;
        // An application element made for a process without an application names that process.
        return id != 0 ? that->id == id : (that->id == 0 && that->pid == pid);
    }

    quint64 identityHash() const override
    {
        // Looks like an object address, as element hashes tend to.
        return id != 0 ? 0x600000c00000ull + id * 0x40 : 0x7f0000000000ull + quint64(quint32(pid));
    }

    const void* owner;
    quint64 id;  // 0: an application element for a process that has no application
    qint32 pid;  // meaningful for id 0 only
};

} // namespace

SimulatedAccessibility::SimulatedAccessibility() = default;

// ---- building ---------------------------------------------------------------------------------

AccessibilityElement SimulatedAccessibility::addApplication(qint32 pid, const QString& title)
{
    std::lock_guard lock(m_mutex);
    VL_PRECONDITION(!m_applications.contains(pid), "one application element per process");
    const quint64 id = m_nextId++;
    Node node;
    node.pid = pid;
    node.attributes.insert(axAttribute::role, axRole::application);
    if (!title.isEmpty())
        node.attributes.insert(axAttribute::title, title);
    m_nodes.emplace(id, std::move(node));
    m_applications.insert(pid, id);
    return elementFor(id);
}

AccessibilityElement SimulatedAccessibility::addElement(const AccessibilityElement& parent, const QString& role,
                                                        const QHash<QString, AccessibilityValue>& attributes)
{
    std::lock_guard lock(m_mutex);
    const quint64 parentId = idOf(parent);
    auto parentNode = m_nodes.find(parentId);
    VL_PRECONDITION(parentNode != m_nodes.end(), "the parent is an element of this simulation");
    const quint64 id = m_nextId++;
    Node node;
    node.pid = parentNode->second.pid;
    node.parent = parentId;
    node.attributes = attributes;
    node.attributes.insert(axAttribute::role, role);
    parentNode->second.children.push_back(id);
    m_nodes.emplace(id, std::move(node));
    return elementFor(id);
}

void SimulatedAccessibility::setAttribute(const AccessibilityElement& element, const QString& attribute,
                                          const AccessibilityValue& value)
{
    std::lock_guard lock(m_mutex);
    Node& node = nodeFor(element);
    node.hidden.remove(attribute);
    node.attributes.insert(attribute, value);
}

void SimulatedAccessibility::hideAttribute(const AccessibilityElement& element, const QString& attribute)
{
    std::lock_guard lock(m_mutex);
    Node& node = nodeFor(element);
    node.attributes.remove(attribute);
    node.hidden.insert(attribute);
}

void SimulatedAccessibility::setAttributeError(const AccessibilityElement& element, const QString& attribute,
                                               AccessibilityError error)
{
    std::lock_guard lock(m_mutex);
    nodeFor(element).errors.insert(attribute, error);
}

void SimulatedAccessibility::setFrame(const AccessibilityElement& element, const QRectF& frame)
{
    std::lock_guard lock(m_mutex);
    Node& node = nodeFor(element);
    node.attributes.insert(axAttribute::position, frame.topLeft());
    node.attributes.insert(axAttribute::size, frame.size());
}

void SimulatedAccessibility::setActions(const AccessibilityElement& element, const QStringList& actions)
{
    std::lock_guard lock(m_mutex);
    nodeFor(element).actions = actions;
}

void SimulatedAccessibility::setProcessIdReadable(const AccessibilityElement& element, bool readable)
{
    std::lock_guard lock(m_mutex);
    nodeFor(element).pidReadable = readable;
}

void SimulatedAccessibility::setOwningProcess(const AccessibilityElement& element, qint32 pid)
{
    std::lock_guard lock(m_mutex);
    nodeFor(element).pid = pid;
}

void SimulatedAccessibility::remove(const AccessibilityElement& element)
{
    std::lock_guard lock(m_mutex);
    const quint64 id = idOf(element);
    auto it = m_nodes.find(id);
    if (it == m_nodes.end())
        return;
    if (it->second.parent != 0) {
        auto parent = m_nodes.find(it->second.parent);
        if (parent != m_nodes.end())
            std::erase(parent->second.children, id);
    } else {
        m_applications.remove(it->second.pid);
    }
    removeSubtree(id);
}

void SimulatedAccessibility::removeSubtree(quint64 id)
{
    auto it = m_nodes.find(id);
    if (it == m_nodes.end())
        return;
    const std::vector<quint64> children = it->second.children;
    m_nodes.erase(it);
    for (quint64 child : children)
        removeSubtree(child);
}

// ---- behaviour --------------------------------------------------------------------------------

void SimulatedAccessibility::setAvailable(bool available)
{
    std::lock_guard lock(m_mutex);
    m_available = available;
}

void SimulatedAccessibility::setOwnProcessAnswering(OwnProcessAnswering answering)
{
    std::lock_guard lock(m_mutex);
    m_ownProcessAnswering = answering;
}

void SimulatedAccessibility::setUnresponsive(qint32 pid, bool unresponsive)
{
    std::lock_guard lock(m_mutex);
    if (unresponsive)
        m_unresponsive.insert(pid);
    else
        m_unresponsive.remove(pid);
}

void SimulatedAccessibility::setAnswerDelay(qint32 pid, double seconds)
{
    std::lock_guard lock(m_mutex);
    m_answerDelay.insert(pid, seconds);
}

void SimulatedAccessibility::setDefaultTimeout(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_defaultTimeout = seconds;
}

// ---- observation ------------------------------------------------------------------------------

int SimulatedAccessibility::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_requests.size());
}

int SimulatedAccessibility::requestCount(qint32 pid) const
{
    std::lock_guard lock(m_mutex);
    return int(std::count_if(m_requests.begin(), m_requests.end(), [pid](const Request& r) { return r.pid == pid; }));
}

QList<SimulatedAccessibility::Request> SimulatedAccessibility::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void SimulatedAccessibility::resetRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

QStringList SimulatedAccessibility::performedActions(const AccessibilityElement& element) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_nodes.find(idOf(element));
    return it == m_nodes.end() ? QStringList{} : it->second.performed;
}

// ---- helpers ----------------------------------------------------------------------------------

quint64 SimulatedAccessibility::idOf(const AccessibilityElement& element) const
{
    const auto* handle = element.handleAs<SimulatedElementHandle>();
    if (!handle || handle->owner != this)
        return 0;
    return handle->id;
}

AccessibilityElement SimulatedAccessibility::elementFor(quint64 id) const
{
    const auto it = m_nodes.find(id);
    const qint32 pid = it == m_nodes.end() ? 0 : it->second.pid;
    return AccessibilityElement(std::make_shared<SimulatedElementHandle>(this, id, pid));
}

SimulatedAccessibility::Node& SimulatedAccessibility::nodeFor(const AccessibilityElement& element)
{
    auto it = m_nodes.find(idOf(element));
    VL_PRECONDITION(it != m_nodes.end(), "the element is a live element of this simulation");
    return it->second;
}

AccessibilityError SimulatedAccessibility::admit(const AccessibilityElement& element, RequestKind kind,
                                                 const QString& name, const Node** node)
{
    const auto* handle = element.handleAs<SimulatedElementHandle>();
    if (!handle || handle->owner != this)
        return AccessibilityError::illegalArgument;
    const auto it = m_nodes.find(handle->id);
    const qint32 pid = it != m_nodes.end() ? it->second.pid : handle->pid;
    const float timeout = handle->messagingTimeout();
    m_requests.append(Request{pid, kind, name, QThread::currentThread(), timeout});
    if (!m_available)
        return AccessibilityError::apiDisabled;
    if (it == m_nodes.end())
        return AccessibilityError::invalidElement;
    if (m_unresponsive.contains(pid))
        return AccessibilityError::cannotComplete;
    const double effectiveTimeout = timeout > 0 ? double(timeout) : m_defaultTimeout;
    if (m_answerDelay.value(pid, 0.0) > effectiveTimeout)
        return AccessibilityError::cannotComplete;
    *node = &it->second;
    return AccessibilityError::success;
}

std::optional<QRectF> SimulatedAccessibility::frameOf(const Node& node) const
{
    const auto position = node.attributes.value(axAttribute::position).point();
    const auto size = node.attributes.value(axAttribute::size).size();
    if (!position || !size)
        return std::nullopt;
    return QRectF(*position, *size);
}

std::optional<AccessibilityValue> SimulatedAccessibility::derivedAttribute(quint64 id, const Node& node,
                                                                           const QString& attribute) const
{
    Q_UNUSED(id);
    if (attribute == axAttribute::parent) {
        if (node.parent == 0)
            return std::nullopt;
        return AccessibilityValue(elementFor(node.parent));
    }
    if (attribute == axAttribute::children) {
        AccessibilityElementList children;
        for (quint64 child : node.children)
            children.push_back(elementFor(child));
        return AccessibilityValue(std::move(children));
    }
    if (attribute == axAttribute::windows && node.parent == 0) {
        AccessibilityElementList windows;
        for (quint64 child : node.children) {
            const auto it = m_nodes.find(child);
            if (it != m_nodes.end() && it->second.attributes.value(axAttribute::role).string() == axRole::window)
                windows.push_back(elementFor(child));
        }
        return AccessibilityValue(std::move(windows));
    }
    if (attribute == axAttribute::frame) {
        if (auto frame = frameOf(node))
            return AccessibilityValue(*frame);
    }
    return std::nullopt;
}

AccessibilityResult<AccessibilityValue> SimulatedAccessibility::readAttribute(quint64 id, const Node& node,
                                                                              const QString& attribute) const
{
    using Result = AccessibilityResult<AccessibilityValue>;
    if (node.errors.contains(attribute))
        return Result::failed(node.errors.value(attribute));
    if (node.hidden.contains(attribute))
        return Result::failed(AccessibilityError::attributeUnsupported);
    // A password field keeps its secret, whatever the test stored.
    if (attribute == axAttribute::value
        && isSecureTextFieldSubrole(node.attributes.value(axAttribute::subrole).string().value_or(QString())))
        return Result::failed(AccessibilityError::noValue);
    if (node.attributes.contains(attribute))
        return Result::success(node.attributes.value(attribute));
    if (auto derived = derivedAttribute(id, node, attribute))
        return Result::success(*derived);
    if (attribute == axAttribute::parent)
        return Result::failed(AccessibilityError::noValue);
    return Result::failed(AccessibilityError::attributeUnsupported);
}

quint64 SimulatedAccessibility::deepestAt(quint64 id, QPointF point) const
{
    const auto it = m_nodes.find(id);
    if (it == m_nodes.end())
        return 0;
    // Later children lie on top of earlier ones.
    for (auto child = it->second.children.rbegin(); child != it->second.children.rend(); ++child) {
        const auto childNode = m_nodes.find(*child);
        if (childNode == m_nodes.end())
            continue;
        const auto frame = frameOf(childNode->second);
        if (frame && frame->contains(point)) {
            const quint64 deeper = deepestAt(*child, point);
            return deeper != 0 ? deeper : *child;
        }
    }
    return 0;
}

// ---- AccessibilityInterface -------------------------------------------------------------------

bool SimulatedAccessibility::isAvailable() const
{
    std::lock_guard lock(m_mutex);
    return m_available;
}

OwnProcessAnswering SimulatedAccessibility::ownProcessAnswering() const
{
    std::lock_guard lock(m_mutex);
    return m_ownProcessAnswering;
}

AccessibilityElement SimulatedAccessibility::applicationElement(qint32 pid)
{
    std::lock_guard lock(m_mutex);
    const quint64 id = m_applications.value(pid, 0);
    if (id != 0)
        return elementFor(id);
    return AccessibilityElement(std::make_shared<SimulatedElementHandle>(this, 0, pid));
}

std::optional<qint32> SimulatedAccessibility::processId(const AccessibilityElement& element)
{
    std::lock_guard lock(m_mutex);
    const auto* handle = element.handleAs<SimulatedElementHandle>();
    if (!handle || handle->owner != this)
        return std::nullopt;
    if (handle->id == 0)
        return handle->pid;
    const auto it = m_nodes.find(handle->id);
    if (it == m_nodes.end() || !it->second.pidReadable)
        return std::nullopt;
    return it->second.pid;
}

AccessibilityResult<AccessibilityValue> SimulatedAccessibility::copyAttributeValue(const AccessibilityElement& element,
                                                                                   const QString& attribute)
{
    std::lock_guard lock(m_mutex);
    const Node* node = nullptr;
    if (auto error = admit(element, RequestKind::attributeValue, attribute, &node); error != AccessibilityError::success)
        return AccessibilityResult<AccessibilityValue>::failed(error);
    return readAttribute(idOf(element), *node, attribute);
}

AccessibilityResult<QStringList> SimulatedAccessibility::copyAttributeNames(const AccessibilityElement& element)
{
    std::lock_guard lock(m_mutex);
    const Node* node = nullptr;
    if (auto error = admit(element, RequestKind::attributeNames, {}, &node); error != AccessibilityError::success)
        return AccessibilityResult<QStringList>::failed(error);
    QStringList names = node->attributes.keys();
    for (const QString& derived : {axAttribute::parent, axAttribute::children, axAttribute::windows, axAttribute::frame}) {
        if (!names.contains(derived) && derivedAttribute(idOf(element), *node, derived))
            names.append(derived);
    }
    names.removeIf([node](const QString& name) { return node->hidden.contains(name); });
    names.sort();
    return AccessibilityResult<QStringList>::success(names);
}

AccessibilityResult<QStringList> SimulatedAccessibility::copyActionNames(const AccessibilityElement& element)
{
    std::lock_guard lock(m_mutex);
    const Node* node = nullptr;
    if (auto error = admit(element, RequestKind::actionNames, {}, &node); error != AccessibilityError::success)
        return AccessibilityResult<QStringList>::failed(error);
    return AccessibilityResult<QStringList>::success(node->actions);
}

AccessibilityError SimulatedAccessibility::setAttributeValue(const AccessibilityElement& element,
                                                             const QString& attribute, const AccessibilityValue& value)
{
    std::lock_guard lock(m_mutex);
    const Node* node = nullptr;
    if (auto error = admit(element, RequestKind::setAttribute, attribute, &node); error != AccessibilityError::success)
        return error;
    if (node->errors.contains(attribute))
        return node->errors.value(attribute);
    if (node->hidden.contains(attribute))
        return AccessibilityError::attributeUnsupported;
    // Only stored attributes are settable; the tree-derived ones are not.
    Node& writable = m_nodes.at(idOf(element));
    if (!writable.attributes.contains(attribute))
        return AccessibilityError::attributeUnsupported;
    writable.attributes.insert(attribute, value);
    return AccessibilityError::success;
}

AccessibilityError SimulatedAccessibility::performAction(const AccessibilityElement& element, const QString& action)
{
    std::lock_guard lock(m_mutex);
    const Node* node = nullptr;
    if (auto error = admit(element, RequestKind::performAction, action, &node); error != AccessibilityError::success)
        return error;
    if (!node->actions.contains(action))
        return AccessibilityError::actionUnsupported;
    m_nodes.at(idOf(element)).performed.append(action);
    return AccessibilityError::success;
}

AccessibilityResult<AccessibilityElement> SimulatedAccessibility::copyElementAtPosition(
    const AccessibilityElement& application, QPointF point)
{
    std::lock_guard lock(m_mutex);
    const Node* node = nullptr;
    if (auto error = admit(application, RequestKind::elementAtPosition, {}, &node); error != AccessibilityError::success)
        return AccessibilityResult<AccessibilityElement>::failed(error);
    const quint64 hit = deepestAt(idOf(application), point);
    if (hit == 0)
        return {AccessibilityError::success, std::nullopt};
    return AccessibilityResult<AccessibilityElement>::success(elementFor(hit));
}

AccessibilityResult<std::vector<AccessibilityInterface::ShowingMenuItem>>
SimulatedAccessibility::copyShowingMenuItems(const AccessibilityElement& application, QPointF openedAt)
{
    Q_UNUSED(openedAt);
    using R = AccessibilityResult<std::vector<ShowingMenuItem>>;
    std::lock_guard lock(m_mutex);
    const Node* node = nullptr;
    if (auto error = admit(application, RequestKind::showingMenuItems, {}, &node); error != AccessibilityError::success)
        return R::failed(error);
    std::vector<ShowingMenuItem> items;
    // Depth first, outer menus before the submenus below their items.
    const std::function<void(quint64, bool)> visit = [&](quint64 id, bool inMenu) {
        const Node& current = m_nodes.at(id);
        const QString role = current.attributes.value(axAttribute::role).string().value_or(QString());
        if (inMenu && role == axRole::menuItem) {
            if (const auto frame = frameOf(current); frame && !frame->isEmpty())
                items.push_back({elementFor(id), *frame});
        }
        const bool childrenInMenu = role == axRole::menu || (inMenu && role != axRole::menuBar);
        for (const quint64 child : current.children)
            visit(child, childrenInMenu);
    };
    visit(idOf(application), false);
    return R::success(std::move(items));
}

} // namespace vl::platform
