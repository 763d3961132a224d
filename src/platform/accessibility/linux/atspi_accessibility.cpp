// libatspi first: GLib's headers must not meet Qt's keyword macros (QT_NO_KEYWORDS is on anyway).
#include "platform/accessibility/linux/atspi_library.h"

#include "platform/accessibility/linux/atspi_accessibility.h"

#include "platform/accessibility/accessibility_names.h"
#include "platform/accessibility/linux/atspi_connection.h"
#include "platform/accessibility/linux/gobject_calls.h"
#include "platform/accessibility/linux/atspi_vocabulary.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <atomic>
#include <cmath>
#include <deque>
#include <functional>

namespace vl::platform {

using atspi::AtspiConnection;
using atspi::atspiLibrary;

namespace {

// ---- element handles ------------------------------------------------------------------------

// An element is named by its application's bus name and its object path. The handle keeps a
// reference to libatspi's object; it is released on the worker, the only thread that may.
class AtspiElementHandle final : public AccessibilityElementHandle {
public:
    AtspiElementHandle(AtspiAccessible* adopted, qint32 pid)
        : accessible(adopted)
        , pid(pid)
    {
        if (accessible && accessible->parent.app && accessible->parent.app->bus_name)
            busName = QString::fromUtf8(accessible->parent.app->bus_name);
        if (accessible && accessible->parent.path)
            path = QString::fromUtf8(accessible->parent.path);
    }
    ~AtspiElementHandle() override
    {
        if (AtspiAccessible* adopted = accessible)
            AtspiConnection::shared().post([adopted] { atspi::objectUnref(adopted); });
    }

    bool isSameElement(const AccessibilityElementHandle& other) const override
    {
        const auto* that = dynamic_cast<const AtspiElementHandle*>(&other);
        if (!that)
            return false;
        if (!accessible || !that->accessible)
            return !accessible && !that->accessible && pid == that->pid;
        return busName == that->busName && path == that->path;
    }

    quint64 identityHash() const override
    {
        if (!accessible)
            return 0x7f0000000000ull + quint64(quint32(pid));
        return quint64(qHash(busName + u'\n' + path));
    }

    // Why an element without an object cannot be read: the application was not found, or the
    // desktop did not answer in time while it was looked for (worth asking again).
    AccessibilityError missingError() const
    {
        return unanswered ? AccessibilityError::cannotComplete : AccessibilityError::invalidElement;
    }

    AtspiAccessible* const accessible; // null: an application that was not found
    const qint32 pid;                  // 0 when it could not be read
    bool unanswered = false;           // null because the look-up ran out of time or failed
    QString busName;
    QString path;
};

// A GObject reference released at scope end (interfaces of an element are the element itself).
template <class T>
class Ref {
public:
    explicit Ref(T* object = nullptr) : m_object(object) {}
    ~Ref()
    {
        if (m_object)
            atspi::objectUnref(m_object);
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    T* release() { return std::exchange(m_object, nullptr); }
    void reset(T* object)
    {
        if (m_object)
            atspi::objectUnref(m_object);
        m_object = object;
    }

private:
    T* m_object;
};

QString takeText(gchar* text)
{
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// ---- worker-side state ----------------------------------------------------------------------

// Touched on the worker only.
struct WorkerState {
    QHash<QString, qint32> pidByBusName;
    QString registryBusName;
    QSet<QString> windowsAskedForAttributes; // bus name and path
};

WorkerState& workerState()
{
    static WorkerState state;
    return state;
}

// The process of the element's application; 0 when unknown. `failed` (when given) tells a
// request that got no answer from an application that has no process id.
qint32 processIdOf(AtspiAccessible* accessible, bool* failed = nullptr)
{
    if (!accessible || !accessible->parent.app || !accessible->parent.app->bus_name)
        return 0;
    const QString busName = QString::fromUtf8(accessible->parent.app->bus_name);
    WorkerState& state = workerState();
    if (const auto it = state.pidByBusName.find(busName); it != state.pidByBusName.end())
        return *it;
    atspiLibrary().atspi_set_timeout(int(AtspiAccessibility::defaultTimeoutSeconds * 1000), -1);
    GError* error = nullptr;
    const guint pid = atspiLibrary().atspi_accessible_get_process_id(accessible, &error);
    // As with the child count, a call that ran out of time may give -1 without an error.
    if (error || pid == guint(-1)) {
        if (error)
            g_error_free(error);
        if (failed)
            *failed = true;
        return 0;
    }
    if (pid == 0)
        return 0;
    state.pidByBusName.insert(busName, qint32(pid));
    return qint32(pid);
}

void pruneProcessIds(const QSet<QString>& registered)
{
    QHash<QString, qint32>& cache = workerState().pidByBusName;
    for (auto it = cache.begin(); it != cache.end();) {
        if (registered.contains(it.key()))
            ++it;
        else
            it = cache.erase(it);
    }
}

AccessibilityElement wrap(AtspiAccessible* adopted)
{
    if (!adopted)
        return {};
    AtspiConnection::shared().keepOnWorker(adopted->parent.app);
    const qint32 pid = processIdOf(adopted);
    return AccessibilityElement(std::make_shared<AtspiElementHandle>(adopted, pid));
}

bool isRegistry(AtspiAccessible* accessible)
{
    WorkerState& state = workerState();
    if (state.registryBusName.isEmpty()) {
        if (AtspiAccessible* desktop = atspiLibrary().atspi_get_desktop(0)) {
            if (desktop->parent.app && desktop->parent.app->bus_name)
                state.registryBusName = QString::fromUtf8(desktop->parent.app->bus_name);
            atspi::objectUnref(desktop);
        }
    }
    return accessible && accessible->parent.app && accessible->parent.app->bus_name
        && QString::fromUtf8(accessible->parent.app->bus_name) == state.registryBusName;
}

bool sameObject(AtspiAccessible* a, AtspiAccessible* b)
{
    if (a == b)
        return true;
    if (!a || !b || !a->parent.app || !b->parent.app || !a->parent.app->bus_name || !b->parent.app->bus_name)
        return false;
    return qstrcmp(a->parent.app->bus_name, b->parent.app->bus_name) == 0 && qstrcmp(a->parent.path, b->parent.path) == 0;
}

// ---- one request ----------------------------------------------------------------------------

// The budget of one operation: the element's timeout applied to every call libatspi makes, and
// the reading of failures. libatspi reports a reply that did not come as an IPC error (or, for
// some calls, as an empty answer), so running out of the time is what tells a timeout.
class Request {
public:
    explicit Request(const AtspiElementHandle& handle)
    {
        const float seconds = handle.messagingTimeout();
        m_timeoutMs = int(std::lround((seconds > 0 ? double(seconds) : AtspiAccessibility::defaultTimeoutSeconds) * 1000));
        m_timeoutMs = std::max(m_timeoutMs, 1);
        atspiLibrary().atspi_set_timeout(m_timeoutMs, -1);
        if (handle.accessible)
            AtspiConnection::shared().keepOnWorker(handle.accessible->parent.app);
        m_timer.start();
    }

    // `timeouts`: how many message timeouts the whole request may take (a walk of many elements
    // asks many questions, each one of them bounded by the timeout).
    bool ranOutOfTime(int timeouts = 1) const { return m_timer.elapsed() * 10 >= qint64(m_timeoutMs) * 9 * timeouts; }

    // The error of a failed call; frees it.
    AccessibilityError failure(GError* error) const
    {
        const QString message = error ? QString::fromUtf8(error->message) : QString();
        if (error)
            g_error_free(error);
        if (ranOutOfTime() || message.contains(QLatin1String("NoReply"))
            || message.contains(QLatin1String("Did not receive a reply")))
            return AccessibilityError::cannotComplete;
        if (message.contains(QLatin1String("UnknownMethod")) || message.contains(QLatin1String("UnknownInterface"))
            || message.contains(QLatin1String("No such interface")) || message.contains(QLatin1String("Unknown method")))
            return AccessibilityError::attributeUnsupported;
        if (message.contains(QLatin1String("ServiceUnknown")) || message.contains(QLatin1String("was not provided"))
            || message.contains(QLatin1String("UnknownObject")) || message.contains(QLatin1String("disconnected"))
            || message.contains(QLatin1String("defunct")) || message.contains(QLatin1String("does not exist")))
            return AccessibilityError::invalidElement;
        return AccessibilityError::failure;
    }
    // A call that gave nothing without an error (libatspi's state and interface queries).
    AccessibilityError emptyAnswer(AccessibilityError otherwise) const
    {
        return ranOutOfTime() ? AccessibilityError::cannotComplete : otherwise;
    }

private:
    int m_timeoutMs = 0;
    QElapsedTimer m_timer;
};

template <class T>
using Result = AccessibilityResult<T>;

// Runs `call` (taking a GError**) and turns a failure into the request's error.
template <class T, class F>
Result<T> ask(const Request& request, F call)
{
    GError* error = nullptr;
    T value = call(&error);
    if (error)
        return Result<T>::failed(request.failure(error));
    return Result<T>::success(std::move(value));
}

// libatspi would answer from what it cached earlier (or learnt from the application's
// announcements) without asking; every read asks the application, so a hung one shows as one:
// what is cached of the element, all but its interfaces and role, is dropped before each read.
// (Turning the application's whole cache off instead made libatspi ask for the states of an
// element the application announced while it was dispatching that announcement, and the nested
// dispatch waited for itself for ever: Chromium, which announces elements over its direct
// connection as the pointer moves, froze the worker within seconds.) An element keeps its
// interfaces and role for life; asking the role again before each of an element's attributes
// doubled the round trips of a snapshot, each of which waits for the bus's daemon and the
// application to get a processor on a loaded desktop.
AtspiAccessible* uncached(AtspiAccessible* accessible)
{
    if (accessible)
        accessible->cached_properties &= guint(ATSPI_CACHE_INTERFACES | ATSPI_CACHE_ROLE);
    return accessible;
}

Result<int> roleOf(const Request& request, AtspiAccessible* accessible)
{
    return ask<int>(request,
        [&](GError** e) { return int(atspiLibrary().atspi_accessible_get_role(uncached(accessible), e)); });
}

// The element's states; `invalidElement` for a defunct one.
Result<QSet<int>> statesOf(const Request& request, AtspiAccessible* accessible)
{
    AtspiStateSet* set = atspiLibrary().atspi_accessible_get_state_set(uncached(accessible));
    if (!set)
        return Result<QSet<int>>::failed(request.emptyAnswer(AccessibilityError::failure));
    QSet<int> states;
    GArray* list = atspiLibrary().atspi_state_set_get_states(set);
    for (guint i = 0; list && i < list->len; ++i)
        states.insert(int(g_array_index(list, AtspiStateType, i)));
    if (list)
        g_array_free(list, TRUE);
    atspi::objectUnref(set);
    if (states.contains(ATSPI_STATE_DEFUNCT))
        return Result<QSet<int>>::failed(AccessibilityError::invalidElement);
    return Result<QSet<int>>::success(states);
}

Result<QString> textOf(const Request& request, AtspiAccessible* accessible, gchar* (*getter)(AtspiAccessible*, GError**))
{
    return ask<QString>(request, [&](GError** e) { return takeText(getter(uncached(accessible), e)); });
}

// libatspi gives -1, often without an error, for a count that did not come in time: that is no
// answer, not an element without children.
Result<int> childCount(const Request& request, AtspiAccessible* accessible)
{
    auto count = ask<int>(request,
        [&](GError** e) { return int(atspiLibrary().atspi_accessible_get_child_count(uncached(accessible), e)); });
    if (count.ok() && *count.value < 0)
        return Result<int>::failed(request.emptyAnswer(AccessibilityError::failure));
    return count;
}

// Adopted child (null when the application answered none).
Result<AtspiAccessible*> childAt(const Request& request, AtspiAccessible* accessible, int index)
{
    return ask<AtspiAccessible*>(request,

                                     [&](GError** e) { return atspiLibrary().atspi_accessible_get_child_at_index(uncached(accessible), index, e); });
}

constexpr int kMaximumChildren = 2000;
// How many elements the search for an open menu under a point may look at.
constexpr int kMenuSearchBudget = 600;
// The walk through an application's open menus asks a few questions of every element on the way
// (state, role, extents, children), each bounded by the messaging timeout; on a loaded machine a
// quarter second is too little for all of them together, and a walk cut short misses the menu.
constexpr int kMenuWalkTimeouts = 4;

Result<std::vector<AtspiAccessible*>> childrenOf(const Request& request, AtspiAccessible* accessible)
{
    const auto count = childCount(request, accessible);
    if (!count.ok())
        return Result<std::vector<AtspiAccessible*>>::failed(count.error);
    std::vector<AtspiAccessible*> children;
    for (int i = 0; i < std::min(*count.value, kMaximumChildren); ++i) {
        const auto child = childAt(request, accessible, i);
        if (!child.ok()) {
            for (AtspiAccessible* c : children)
                atspi::objectUnref(c);
            return Result<std::vector<AtspiAccessible*>>::failed(child.error);
        }
        if (*child.value)
            children.push_back(*child.value);
    }
    return Result<std::vector<AtspiAccessible*>>::success(std::move(children));
}

AccessibilityElementList wrapAll(std::vector<AtspiAccessible*> adopted)
{
    AccessibilityElementList elements;
    for (AtspiAccessible* accessible : adopted)
        elements.push_back(wrap(accessible));
    return elements;
}

Result<QRectF> extentsOf(const Request& request, AtspiAccessible* accessible)
{
    Ref<AtspiComponent> component(atspiLibrary().atspi_accessible_get_component_iface(accessible));
    if (!component)
        return Result<QRectF>::failed(request.emptyAnswer(AccessibilityError::attributeUnsupported));
    return ask<QRectF>(request, [&](GError** e) {
        AtspiRect* rect = atspiLibrary().atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, e);
        if (!rect)
            return QRectF();
        const QRectF result(rect->x, rect->y, rect->width, rect->height);
        g_free(rect);
        return result;
    });
}

// The application's windows, the active one first.
// Chromium builds the tree of a window for assistive technologies only once something asks the
// window for its attributes, as screen readers do first: until then the window lists no children.
// Each window is asked once.
void askForAttributesOnce(const Request& request, AtspiAccessible* window)
{
    if (!window->parent.app || !window->parent.app->bus_name || !window->parent.path)
        return;
    QSet<QString>& asked = workerState().windowsAskedForAttributes;
    const QString key = QString::fromUtf8(window->parent.app->bus_name) + u'\n' + QString::fromUtf8(window->parent.path);
    if (asked.contains(key))
        return;
    if (asked.size() > 4096)
        asked.clear();
    asked.insert(key);
    GError* error = nullptr;
    if (GHashTable* attributes = atspiLibrary().atspi_accessible_get_attributes(uncached(window), &error))
        g_hash_table_unref(attributes);
    if (error)
        request.failure(error);
}

Result<std::vector<AtspiAccessible*>> windowsOf(const Request& request, AtspiAccessible* application, bool activeOnly)
{
    auto children = childrenOf(request, application);
    if (!children.ok())
        return children;
    std::vector<AtspiAccessible*> active;
    std::vector<AtspiAccessible*> others;
    for (AtspiAccessible* child : *children.value) {
        const auto role = roleOf(request, child);
        if (!role.ok() || !atspi::isWindowRole(*role.value)) {
            atspi::objectUnref(child);
            continue;
        }
        askForAttributesOnce(request, child);
        const auto states = statesOf(request, child);
        if (states.ok() && states.value->contains(ATSPI_STATE_ACTIVE))
            active.push_back(child);
        else if (!activeOnly)
            others.push_back(child);
        else
            atspi::objectUnref(child);
    }
    active.insert(active.end(), others.begin(), others.end());
    return Result<std::vector<AtspiAccessible*>>::success(std::move(active));
}

// A bounded depth-first search below `root` for the first element that `matches`, visiting only
// shown elements; adopted result or null.
AtspiAccessible* findBelow(const Request& request, AtspiAccessible* root,
                           const std::function<bool(int role, const QSet<int>& states)>& matches, int budget,
                           int maximumDepth)
{
    struct Frame {
        AtspiAccessible* accessible;
        int depth;
    };
    std::vector<Frame> stack{{static_cast<AtspiAccessible*>(atspi::objectRef(root)), 0}};
    AtspiAccessible* found = nullptr;
    while (!stack.empty() && budget-- > 0 && !found && !request.ranOutOfTime()) {
        Frame frame = stack.back();
        stack.pop_back();
        const auto role = roleOf(request, frame.accessible);
        const auto states = statesOf(request, frame.accessible);
        if (role.ok() && states.ok() && matches(*role.value, *states.value)) {
            found = frame.accessible;
            break;
        }
        const bool descend = states.ok() && (frame.depth == 0 || states.value->contains(ATSPI_STATE_SHOWING))
            && !states.value->contains(ATSPI_STATE_MANAGES_DESCENDANTS) && frame.depth < maximumDepth;
        if (descend) {
            auto children = childrenOf(request, frame.accessible);
            if (children.ok()) {
                for (auto it = children.value->rbegin(); it != children.value->rend(); ++it)
                    stack.push_back({*it, frame.depth + 1});
            }
        }
        atspi::objectUnref(frame.accessible);
    }
    for (const Frame& frame : stack)
        atspi::objectUnref(frame.accessible);
    return found;
}

// ---- menu-item shortcuts --------------------------------------------------------------------

// Chromium writes a menu item's shortcut into its name instead of a key binding.
bool isChromium(const Request& request, AtspiAccessible* accessible)
{
    const auto toolkit = textOf(request, accessible, atspiLibrary().atspi_accessible_get_toolkit_name);
    return toolkit.ok() && *toolkit.value == QStringLiteral("Chromium");
}

Result<std::optional<atspi::MenuShortcut>> menuShortcutOf(const Request& request, AtspiAccessible* accessible)
{
    using R = Result<std::optional<atspi::MenuShortcut>>;
    Ref<AtspiAction> action(atspiLibrary().atspi_accessible_get_action_iface(accessible));
    if (!action)
        return R::success(std::nullopt);
    const auto count = ask<int>(request,
        [&](GError** e) { return int(atspiLibrary().atspi_action_get_n_actions(action.get(), e)); });
    if (!count.ok())
        return R::failed(count.error);
    for (int i = 0; i < *count.value; ++i) {
        const auto binding =
            ask<QString>(request,
                [&](GError** e) { return takeText(atspiLibrary().atspi_action_get_key_binding(action.get(), i, e)); });
        if (!binding.ok())
            return R::failed(binding.error);
        if (auto shortcut = atspi::parsedKeyBinding(*binding.value))
            return R::success(shortcut);
    }
    // No key binding: Chromium's items name their shortcut at the end of their name instead.
    if (isChromium(request, accessible)) {
        const auto name = textOf(request, accessible, atspiLibrary().atspi_accessible_get_name);
        if (const auto split = name.ok() ? atspi::splitTrailingShortcut(*name.value) : std::nullopt)
            return R::success(split->second);
    }
    return R::success(std::nullopt);
}

// ---- attributes -----------------------------------------------------------------------------

Result<AccessibilityValue> noValue()
{
    return Result<AccessibilityValue>::failed(AccessibilityError::noValue);
}

Result<AccessibilityValue> unsupported()
{
    return Result<AccessibilityValue>::failed(AccessibilityError::attributeUnsupported);
}

template <class T>
Result<AccessibilityValue> failedLike(const Result<T>& result)
{
    return Result<AccessibilityValue>::failed(result.error);
}

Result<AccessibilityValue> nonEmptyText(const Result<QString>& text)
{
    if (!text.ok())
        return failedLike(text);
    if (text.value->isEmpty())
        return noValue();
    return Result<AccessibilityValue>::success(*text.value);
}

Result<AccessibilityValue> readAttribute(const Request& request, AtspiAccessible* accessible, const QString& attribute)
{
    using V = Result<AccessibilityValue>;
    const auto role = roleOf(request, accessible);
    if (!role.ok())
        return failedLike(role);
    const int r = *role.value;
    const bool isApplication = r == ATSPI_ROLE_APPLICATION;

    if (attribute == axAttribute::role || attribute == axAttribute::subrole) {
        bool multiLine = false;
        if (r == ATSPI_ROLE_TEXT || r == ATSPI_ROLE_ENTRY) {
            const auto states = statesOf(request, accessible);
            if (!states.ok())
                return failedLike(states);
            multiLine = states.value->contains(ATSPI_STATE_MULTI_LINE);
        }
        const atspi::MappedRole mapped = atspi::mappedRole(r, multiLine);
        if (attribute == axAttribute::role)
            return V::success(mapped.role);
        return mapped.subrole.isEmpty() ? noValue() : V::success(mapped.subrole);
    }
    if (attribute == axAttribute::roleDescription)
        return nonEmptyText(textOf(request, accessible, atspiLibrary().atspi_accessible_get_localized_role_name));
    if (attribute == axAttribute::title) {
        const auto name = textOf(request, accessible, atspiLibrary().atspi_accessible_get_name);
        if (name.ok() && atspi::isMenuItemRole(r) && isChromium(request, accessible)) {
            if (const auto split = atspi::splitTrailingShortcut(*name.value))
                return V::success(split->first);
        }
        return nonEmptyText(name);
    }
    if (attribute == axAttribute::description)
        return nonEmptyText(textOf(request, accessible, atspiLibrary().atspi_accessible_get_description));
    if (attribute == axAttribute::document || attribute == axAttribute::url) {
        // A browser's web document names its address in the Document interface's "URI"; a
        // window whose document says nothing has none (the address sits on the web area below).
        Ref<AtspiDocument> document{atspiLibrary().atspi_accessible_get_document_iface(accessible)};
        if (!document)
            return noValue();
        return nonEmptyText(ask<QString>(request, [&](GError** e) {
            // This at-spi's header takes the name as a mutable string; it only reads it.
            char name[] = "URI";
            return takeText(atspiLibrary().atspi_document_get_document_attribute_value(document.get(), name, e));
        }));
    }
    if (attribute == axAttribute::identifier)
        return nonEmptyText(textOf(request, accessible, atspiLibrary().atspi_accessible_get_accessible_id));

    if (attribute == axAttribute::value) {
        // A password field keeps its secret: its text is never asked for.
        if (r == ATSPI_ROLE_PASSWORD_TEXT)
            return noValue();
        if (atspi::isCheckableRole(r)) {
            const auto states = statesOf(request, accessible);
            if (!states.ok())
                return failedLike(states);
            return V::success(qint64(states.value->contains(ATSPI_STATE_CHECKED) ? 1 : 0));
        }
        if (Ref<AtspiValue> value{atspiLibrary().atspi_accessible_get_value_iface(accessible)}) {
            const auto current =
                ask<double>(request,
                    [&](GError** e) { return double(atspiLibrary().atspi_value_get_current_value(value.get(), e)); });
            if (!current.ok())
                return failedLike(current);
            return V::success(*current.value);
        }
        if (atspi::isTextRole(r) || r == ATSPI_ROLE_COMBO_BOX) {
            Ref<AtspiText> text{atspiLibrary().atspi_accessible_get_text_iface(accessible)};
            if (!text)
                return V::failed(request.emptyAnswer(AccessibilityError::noValue));
            const auto count =
                ask<int>(request,
                    [&](GError** e) { return int(atspiLibrary().atspi_text_get_character_count(text.get(), e)); });
            if (!count.ok())
                return failedLike(count);
            const auto content = ask<QString>(
                request,
                    [&](GError** e) { return takeText(atspiLibrary().atspi_text_get_text(text.get(), 0, *count.value, e)); });
            if (!content.ok())
                return failedLike(content);
            return V::success(*content.value);
        }
        if (r == ATSPI_ROLE_LABEL || r == ATSPI_ROLE_STATIC || r == ATSPI_ROLE_CAPTION)
            return nonEmptyText(textOf(request, accessible, atspiLibrary().atspi_accessible_get_name));
        return unsupported();
    }

    if (attribute == axAttribute::position || attribute == axAttribute::size || attribute == axAttribute::frame) {
        if (isApplication)
            return unsupported();
        const auto extents = extentsOf(request, accessible);
        if (!extents.ok())
            return failedLike(extents);
        if (attribute == axAttribute::position)
            return V::success(extents.value->topLeft());
        if (attribute == axAttribute::size)
            return V::success(extents.value->size());
        return V::success(*extents.value);
    }

    if (attribute == axAttribute::enabled || attribute == axAttribute::focused || attribute == axAttribute::selected) {
        const auto states = statesOf(request, accessible);
        if (!states.ok())
            return failedLike(states);
        if (attribute == axAttribute::enabled)
            return V::success(states.value->contains(ATSPI_STATE_ENABLED) || states.value->contains(ATSPI_STATE_SENSITIVE));
        if (attribute == axAttribute::focused)
            return V::success(states.value->contains(ATSPI_STATE_FOCUSED));
        if (!states.value->contains(ATSPI_STATE_SELECTABLE))
            return unsupported();
        return V::success(states.value->contains(ATSPI_STATE_SELECTED));
    }

    if (attribute == axAttribute::children) {
        const auto children = childrenOf(request, accessible);
        if (!children.ok())
            return failedLike(children);
        return V::success(wrapAll(*children.value));
    }
    if (attribute == axAttribute::parent) {
        const auto parent =
            ask<AtspiAccessible*>(request,
                [&](GError** e) { return atspiLibrary().atspi_accessible_get_parent(uncached(accessible), e); });
        if (!parent.ok())
            return failedLike(parent);
        Ref<AtspiAccessible> owned(*parent.value);
        // Applications hang below the registry's desktop, which is no element of theirs.
        if (!owned || isApplication || isRegistry(owned.get()))
            return noValue();
        return V::success(wrap(owned.release()));
    }
    if (attribute == axAttribute::window || attribute == axAttribute::topLevelUIElement) {
        if (isApplication)
            return unsupported();
        if (atspi::isWindowRole(r))
            return V::success(wrap(static_cast<AtspiAccessible*>(atspi::objectRef(accessible))));
        // Up the parents to the first window; the application above it means there is none.
        Ref<AtspiAccessible> current(static_cast<AtspiAccessible*>(atspi::objectRef(accessible)));
        for (int depth = 0; depth < 64; ++depth) {
            AtspiAccessible* of = current.get();
            const auto parent =
                ask<AtspiAccessible*>(request,
                    [&](GError** e) { return atspiLibrary().atspi_accessible_get_parent(uncached(of), e); });
            if (!parent.ok())
                return failedLike(parent);
            Ref<AtspiAccessible> next(*parent.value);
            if (!next || isRegistry(next.get()))
                return noValue();
            const auto parentRole = roleOf(request, next.get());
            if (!parentRole.ok())
                return failedLike(parentRole);
            if (atspi::isWindowRole(*parentRole.value))
                return V::success(wrap(next.release()));
            if (*parentRole.value == ATSPI_ROLE_APPLICATION)
                return noValue();
            current.reset(next.release());
        }
        return noValue();
    }

    if (isApplication) {
        if (attribute == axAttribute::windows) {
            const auto windows = windowsOf(request, accessible, false);
            if (!windows.ok())
                return failedLike(windows);
            return V::success(wrapAll(*windows.value));
        }
        if (attribute == axAttribute::mainWindow || attribute == axAttribute::focusedWindow) {
            const auto windows = windowsOf(request, accessible, true);
            if (!windows.ok())
                return failedLike(windows);
            if (windows.value->empty())
                return noValue();
            AccessibilityElementList active = wrapAll(*windows.value);
            return V::success(active.front());
        }
        if (attribute == axAttribute::focusedUIElement || attribute == axAttribute::menuBar) {
            const bool focus = attribute == axAttribute::focusedUIElement;
            // Chromium shows a menu bar only while a menu of its is open, right below that menu's
            // own window: deeper down its windows hold hundreds of elements, whose search would
            // only spend the request's time (and on a loaded desktop run out of it).
            const int menuBarDepth = !focus && isChromium(request, accessible) ? 1 : 4;
            const auto windows = windowsOf(request, accessible, false);
            if (!windows.ok())
                return failedLike(windows);
            AtspiAccessible* found = nullptr;
            for (AtspiAccessible* window : *windows.value) {
                if (!found) {
                    found = focus ? findBelow(request, window,
                                              [](int, const QSet<int>& states) { return states.contains(ATSPI_STATE_FOCUSED); },
                                              400, 32)
                                  : findBelow(request, window, [](int role, const QSet<int>&) { return role == ATSPI_ROLE_MENU_BAR; },
                                              200, menuBarDepth);
                }
                atspi::objectUnref(window);
            }
            if (!found)
                return V::failed(request.emptyAnswer(AccessibilityError::noValue));
            return V::success(wrap(found));
        }
    }

    if (attribute == axAttribute::menuItemCmdChar || attribute == axAttribute::menuItemCmdModifiers
        || attribute == axAttribute::menuItemCmdGlyph || attribute == axAttribute::menuItemCmdVirtualKey) {
        if (!atspi::isMenuItemRole(r))
            return unsupported();
        if (attribute == axAttribute::menuItemCmdGlyph)
            return noValue(); // key bindings name keys, never glyphs
        const auto shortcut = menuShortcutOf(request, accessible);
        if (!shortcut.ok())
            return failedLike(shortcut);
        if (!*shortcut.value)
            return noValue();
        const atspi::MenuShortcut& s = **shortcut.value;
        if (attribute == axAttribute::menuItemCmdChar)
            return s.character ? V::success(*s.character) : noValue();
        if (attribute == axAttribute::menuItemCmdVirtualKey)
            return s.virtualKey ? V::success(*s.virtualKey) : noValue();
        return V::success(s.modifiers);
    }
    return unsupported();
}

// ---- actions --------------------------------------------------------------------------------

// The element's actions: (index, name as the interface reads it), first occurrence of each name.
Result<std::vector<std::pair<int, QString>>> actionsOf(const Request& request, AtspiAccessible* accessible)
{
    using R = Result<std::vector<std::pair<int, QString>>>;
    Ref<AtspiAction> action(atspiLibrary().atspi_accessible_get_action_iface(accessible));
    if (!action)
        return R::failed(request.emptyAnswer(AccessibilityError::success));
    const auto count = ask<int>(request,
        [&](GError** e) { return int(atspiLibrary().atspi_action_get_n_actions(action.get(), e)); });
    if (!count.ok())
        return R::failed(count.error);
    std::vector<std::pair<int, QString>> actions;
    QSet<QString> seen;
    for (int i = 0; i < *count.value; ++i) {
        const auto name =
            ask<QString>(request,
                [&](GError** e) { return takeText(atspiLibrary().atspi_action_get_action_name(action.get(), i, e)); });
        if (!name.ok())
            return R::failed(name.error);
        const QString mapped = atspi::mappedActionName(*name.value);
        if (!mapped.isEmpty() && !seen.contains(mapped)) {
            seen.insert(mapped);
            actions.emplace_back(i, mapped);
        }
    }
    return R::success(std::move(actions));
}

const AtspiElementHandle* handleOf(const AccessibilityElement& element)
{
    return element.handleAs<AtspiElementHandle>();
}

// Why an application's element cannot be asked at all; none when it can.
std::optional<AccessibilityError> unaskable(const AtspiElementHandle* handle, bool available)
{
    if (!handle)
        return AccessibilityError::illegalArgument;
    if (!available)
        return AccessibilityError::apiDisabled;
    if (!handle->accessible)
        return handle->missingError();
    return std::nullopt;
}

} // namespace

// ---- AtspiAccessibility -----------------------------------------------------------------------

bool AtspiAccessibility::isAvailable() const
{
    return AtspiConnection::shared().isConnected();
}

int AtspiAccessibility::rememberedProcessCount()
{
    if (!AtspiConnection::shared().isConnected())
        return 0;
    return AtspiConnection::shared().run([] { return int(workerState().pidByBusName.size()); });
}

AccessibilityElement AtspiAccessibility::applicationElement(qint32 pid)
{
    if (!isAvailable() || pid <= 0)
        return AccessibilityElement(std::make_shared<AtspiElementHandle>(nullptr, pid));
    return AtspiConnection::shared().run([pid]() -> AccessibilityElement {
        // Applications register with the desktop; find the one of this process.
        atspiLibrary().atspi_set_timeout(int(defaultTimeoutSeconds * 1000), -1);
        bool unanswered = false;
        Ref<AtspiAccessible> desktop(atspiLibrary().atspi_get_desktop(0));
        if (desktop) {
            GError* error = nullptr;
            const int count = atspiLibrary().atspi_accessible_get_child_count(desktop.get(), &error);
            // libatspi reports a registry that did not answer in time as -1 children, often
            // without an error: that is no answer, not an empty desktop.
            if (error || count < 0) {
                if (error)
                    g_error_free(std::exchange(error, nullptr));
                unanswered = true;
            }
            QSet<QString> registered;
            for (int i = 0; i < count; ++i) {
                AtspiAccessible* child = atspiLibrary().atspi_accessible_get_child_at_index(desktop.get(), i, &error);
                if (error)
                    g_error_free(std::exchange(error, nullptr));
                if (!child) {
                    // Listed a moment ago: it timed out, or it is leaving; either way ask again.
                    unanswered = true;
                    continue;
                }
                AtspiConnection::shared().keepOnWorker(child->parent.app);
                if (child->parent.app && child->parent.app->bus_name)
                    registered.insert(QString::fromUtf8(child->parent.app->bus_name));
                if (processIdOf(child, &unanswered) == pid)
                    return AccessibilityElement(std::make_shared<AtspiElementHandle>(child, pid));
                atspi::objectUnref(child);
            }
            // Every application the desktop listed was seen: forget those that have gone, so the
            // cache follows the applications that run (a bus name is never used again).
            if (!unanswered)
                pruneProcessIds(registered);
        } else {
            unanswered = true;
        }
        auto missing = std::make_shared<AtspiElementHandle>(nullptr, pid);
        missing->unanswered = unanswered;
        return AccessibilityElement(std::move(missing));
    });
}

std::optional<qint32> AtspiAccessibility::processId(const AccessibilityElement& element)
{
    // Read when the element was made, so asking never waits for the worker.
    const AtspiElementHandle* handle = handleOf(element);
    if (!handle || handle->pid <= 0)
        return std::nullopt;
    return handle->pid;
}

AccessibilityResult<AccessibilityValue> AtspiAccessibility::copyAttributeValue(const AccessibilityElement& element,
                                                                               const QString& attribute)
{
    const AtspiElementHandle* handle = handleOf(element);
    if (!handle)
        return Result<AccessibilityValue>::failed(AccessibilityError::illegalArgument);
    if (!isAvailable())
        return Result<AccessibilityValue>::failed(AccessibilityError::apiDisabled);
    if (!handle->accessible)
        return Result<AccessibilityValue>::failed(handle->missingError());
    return AtspiConnection::shared().run([handle, attribute, keep = element] {
        const Request request(*handle);
        return readAttribute(request, handle->accessible, attribute);
    });
}

AccessibilityResult<QStringList> AtspiAccessibility::copyAttributeNames(const AccessibilityElement& element)
{
    const AtspiElementHandle* handle = handleOf(element);
    if (!handle)
        return Result<QStringList>::failed(AccessibilityError::illegalArgument);
    if (!isAvailable())
        return Result<QStringList>::failed(AccessibilityError::apiDisabled);
    if (!handle->accessible)
        return Result<QStringList>::failed(handle->missingError());
    return AtspiConnection::shared().run([handle, keep = element]() -> Result<QStringList> {
        const Request request(*handle);
        AtspiAccessible* accessible = handle->accessible;
        const auto role = roleOf(request, accessible);
        if (!role.ok())
            return Result<QStringList>::failed(role.error);
        const int r = *role.value;
        QStringList names = {axAttribute::role,   axAttribute::roleDescription, axAttribute::title,
                             axAttribute::description, axAttribute::identifier, axAttribute::parent,
                             axAttribute::children, axAttribute::enabled,    axAttribute::focused};
        if (!atspi::mappedRole(r).subrole.isEmpty())
            names.append(axAttribute::subrole);
        if (r == ATSPI_ROLE_APPLICATION) {
            names += {axAttribute::windows, axAttribute::mainWindow, axAttribute::focusedWindow,
                      axAttribute::focusedUIElement, axAttribute::menuBar};
        } else {
            names += {axAttribute::window, axAttribute::topLevelUIElement};
            if (Ref<AtspiComponent> component{atspiLibrary().atspi_accessible_get_component_iface(accessible)})
                names += {axAttribute::position, axAttribute::size, axAttribute::frame};
        }
        if (atspi::isCheckableRole(r) || atspi::isTextRole(r) || r == ATSPI_ROLE_PASSWORD_TEXT
            || r == ATSPI_ROLE_LABEL || r == ATSPI_ROLE_STATIC || r == ATSPI_ROLE_CAPTION) {
            names.append(axAttribute::value);
        } else if (Ref<AtspiValue> value{atspiLibrary().atspi_accessible_get_value_iface(accessible)}) {
            names.append(axAttribute::value);
        }
        if (Ref<AtspiDocument> document{atspiLibrary().atspi_accessible_get_document_iface(accessible)})
            names += {axAttribute::document, axAttribute::url};
        if (atspi::isMenuItemRole(r))
            names += {axAttribute::menuItemCmdChar, axAttribute::menuItemCmdModifiers, axAttribute::menuItemCmdGlyph,
                      axAttribute::menuItemCmdVirtualKey};
        const auto states = statesOf(request, accessible);
        if (!states.ok())
            return Result<QStringList>::failed(states.error);
        if (states.value->contains(ATSPI_STATE_SELECTABLE))
            names.append(axAttribute::selected);
        names.sort();
        return Result<QStringList>::success(names);
    });
}

AccessibilityResult<QStringList> AtspiAccessibility::copyActionNames(const AccessibilityElement& element)
{
    const AtspiElementHandle* handle = handleOf(element);
    if (!handle)
        return Result<QStringList>::failed(AccessibilityError::illegalArgument);
    if (!isAvailable())
        return Result<QStringList>::failed(AccessibilityError::apiDisabled);
    if (!handle->accessible)
        return Result<QStringList>::failed(handle->missingError());
    return AtspiConnection::shared().run([handle, keep = element]() -> Result<QStringList> {
        const Request request(*handle);
        const auto actions = actionsOf(request, handle->accessible);
        if (!actions.ok())
            // An element without the action interface simply has no actions.
            return actions.error == AccessibilityError::success ? Result<QStringList>::success({})
                                                                : Result<QStringList>::failed(actions.error);
        QStringList names;
        for (const auto& [index, name] : *actions.value)
            names.append(name);
        return Result<QStringList>::success(names);
    });
}

AccessibilityError AtspiAccessibility::setAttributeValue(const AccessibilityElement& element, const QString& attribute,
                                                         const AccessibilityValue& value)
{
    const AtspiElementHandle* handle = handleOf(element);
    if (!handle)
        return AccessibilityError::illegalArgument;
    if (!isAvailable())
        return AccessibilityError::apiDisabled;
    if (!handle->accessible)
        return handle->missingError();
    return AtspiConnection::shared().run([handle, attribute, value, keep = element]() -> AccessibilityError {
        const Request request(*handle);
        AtspiAccessible* accessible = handle->accessible;
        const auto outcome = [&](const Result<bool>& done) {
            if (!done.ok())
                return done.error;
            return *done.value ? AccessibilityError::success : AccessibilityError::cannotComplete;
        };
        if (attribute == axAttribute::focused) {
            if (value.boolean() != true)
                return AccessibilityError::illegalArgument;
            Ref<AtspiComponent> component(atspiLibrary().atspi_accessible_get_component_iface(accessible));
            if (!component)
                return request.emptyAnswer(AccessibilityError::attributeUnsupported);
            return outcome(ask<bool>(request,
                [&](GError** e) { return atspiLibrary().atspi_component_grab_focus(component.get(), e) != FALSE; }));
        }
        if (attribute == axAttribute::position || attribute == axAttribute::size) {
            Ref<AtspiComponent> component(atspiLibrary().atspi_accessible_get_component_iface(accessible));
            if (!component)
                return request.emptyAnswer(AccessibilityError::attributeUnsupported);
            if (attribute == axAttribute::position) {
                const auto point = value.point();
                if (!point)
                    return AccessibilityError::illegalArgument;
                return outcome(ask<bool>(request, [&](GError** e) {
                    return atspiLibrary().atspi_component_set_position(component.get(), int(std::lround(point->x())),
                                                        int(std::lround(point->y())), ATSPI_COORD_TYPE_SCREEN, e)
                        != FALSE;
                }));
            }
            const auto size = value.size();
            if (!size)
                return AccessibilityError::illegalArgument;
            return outcome(ask<bool>(request, [&](GError** e) {
                return atspiLibrary().atspi_component_set_size(component.get(), int(std::lround(size->width())),
                                                int(std::lround(size->height())), e)
                    != FALSE;
            }));
        }
        if (attribute == axAttribute::value) {
            if (const auto number = value.number()) {
                Ref<AtspiValue> numeric(atspiLibrary().atspi_accessible_get_value_iface(accessible));
                if (!numeric)
                    return request.emptyAnswer(AccessibilityError::attributeUnsupported);
                return outcome(ask<bool>(request, [&](GError** e) {
                    return atspiLibrary().atspi_value_set_current_value(numeric.get(), *number, e) != FALSE;
                }));
            }
            if (const auto text = value.string()) {
                Ref<AtspiEditableText> editable(atspiLibrary().atspi_accessible_get_editable_text_iface(accessible));
                if (!editable)
                    return request.emptyAnswer(AccessibilityError::attributeUnsupported);
                const QByteArray utf8 = text->toUtf8();
                return outcome(ask<bool>(request, [&](GError** e) {
                    return atspiLibrary().atspi_editable_text_set_text_contents(editable.get(), utf8.constData(), e) != FALSE;
                }));
            }
            return AccessibilityError::illegalArgument;
        }
        return AccessibilityError::attributeUnsupported;
    });
}

AccessibilityError AtspiAccessibility::performAction(const AccessibilityElement& element, const QString& action)
{
    const AtspiElementHandle* handle = handleOf(element);
    if (!handle)
        return AccessibilityError::illegalArgument;
    if (!isAvailable())
        return AccessibilityError::apiDisabled;
    if (!handle->accessible)
        return handle->missingError();
    return AtspiConnection::shared().run([handle, action, keep = element]() -> AccessibilityError {
        const Request request(*handle);
        const auto actions = actionsOf(request, handle->accessible);
        if (!actions.ok())
            return actions.error == AccessibilityError::success ? AccessibilityError::actionUnsupported : actions.error;
        for (const auto& [index, name] : *actions.value) {
            if (name != action)
                continue;
            Ref<AtspiAction> interface(atspiLibrary().atspi_accessible_get_action_iface(handle->accessible));
            if (!interface)
                return request.emptyAnswer(AccessibilityError::actionUnsupported);
            const int i = index;
            const auto done = ask<bool>(request,
                [&](GError** e) { return atspiLibrary().atspi_action_do_action(interface.get(), i, e) != FALSE; });
            if (!done.ok())
                return done.error;
            return *done.value ? AccessibilityError::success : AccessibilityError::failure;
        }
        return AccessibilityError::actionUnsupported;
    });
}

namespace {

bool isMenuRole(int role)
{
    switch (AtspiRole(role)) {
    case ATSPI_ROLE_MENU:
    case ATSPI_ROLE_POPUP_MENU:
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM: return true;
    default: return false;
    }
}

// Open popup menus are no windows of their application (Qt and GTK hang them below the menu
// title; GTK even lists the items straight below the title), so a window's own hit test lands on
// the widget beneath them. Breadth first through shown elements below the application, at most
// `budget` of them, into menu bars, menus and what lies under the point (which leads to the menu
// title, below which the open menu hangs); `visit` sees every shown menu element with its
// extents, outer ones first, and whether it is a title of a menu bar (Qt's titles read as menu
// items, and they show whether or not their menu is open). The walk may take `timeouts` message
// timeouts; false when it was cut short (out of time, or an element did not answer in time), so
// that what it saw is not all that shows.
bool walkShowingMenus(const Request& request, AtspiAccessible* application, QPointF point, int budget,
                      const std::function<void(AtspiAccessible*, int role, const QRectF& extents, bool barTitle)>& visit,
                      int timeouts = 1)
{
    bool complete = true;
    struct Pending {
        AtspiAccessible* element;
        bool inMenuBar;
    };
    std::deque<Pending> queue{{static_cast<AtspiAccessible*>(atspi::objectRef(application)), false}};
    bool root = true;
    while (!queue.empty() && budget-- > 0) {
        if (request.ranOutOfTime(timeouts)) {
            complete = false;
            break;
        }
        const auto [current, inMenuBar] = queue.front();
        queue.pop_front();
        bool descend = root;
        bool menuBar = false;
        if (!root) {
            const auto states = statesOf(request, current);
            const auto role = roleOf(request, current);
            if ((!states.ok() && states.error == AccessibilityError::cannotComplete)
                || (!role.ok() && role.error == AccessibilityError::cannotComplete))
                complete = false;
            if (states.ok() && states.value->contains(ATSPI_STATE_SHOWING) && role.ok()) {
                const bool menu = isMenuRole(*role.value);
                const auto extents = extentsOf(request, current);
                if (!extents.ok() && extents.error == AccessibilityError::cannotComplete)
                    complete = false;
                const bool under = extents.ok() && extents.value->contains(point);
                if (menu && extents.ok())
                    visit(current, *role.value, *extents.value, inMenuBar);
                menuBar = *role.value == ATSPI_ROLE_MENU_BAR;
                descend = (menu || menuBar || under) && !states.value->contains(ATSPI_STATE_MANAGES_DESCENDANTS);
            }
        }
        if (descend) {
            auto children = childrenOf(request, current);
            if (children.ok()) {
                for (AtspiAccessible* child : *children.value)
                    queue.push_back({child, menuBar});
            } else if (children.error == AccessibilityError::cannotComplete) {
                complete = false;
            }
        }
        root = false;
        atspi::objectUnref(current);
    }
    for (const Pending& left : queue)
        atspi::objectUnref(left.element);
    return complete;
}

// The innermost showing menu or menu item that contains the point; adopted result or null.
// `complete` tells whether the walk saw all that shows (see walkShowingMenus).
AtspiAccessible* showingMenuAt(const Request& request, AtspiAccessible* application, QPointF point, int budget,
                               bool* complete)
{
    AtspiAccessible* found = nullptr;
    *complete = walkShowingMenus(
        request, application, point, budget,
        [&](AtspiAccessible* current, int, const QRectF& extents, bool) {
            if (!extents.contains(point))
                return;
            if (found)
                atspi::objectUnref(found);
            found = static_cast<AtspiAccessible*>(atspi::objectRef(current));
        },
        kMenuWalkTimeouts);
    return found;
}

} // namespace

AccessibilityResult<std::vector<AccessibilityInterface::ShowingMenuItem>>
AtspiAccessibility::copyShowingMenuItems(const AccessibilityElement& application, QPointF openedAt)
{
    using R = Result<std::vector<ShowingMenuItem>>;
    const AtspiElementHandle* handle = handleOf(application);
    if (const auto error = unaskable(handle, isAvailable()))
        return R::failed(*error);
    return AtspiConnection::shared().run([handle, openedAt, keep = application]() -> R {
        const Request request(*handle);
        // Chromium's menus are windows of their own, which the element at the press finds.
        if (isChromium(request, handle->accessible))
            return R::success({});
        std::vector<ShowingMenuItem> items;
        const bool complete = walkShowingMenus(
            request, handle->accessible, QPointF(std::floor(openedAt.x()), std::floor(openedAt.y())),
                         kMenuSearchBudget, [&](AtspiAccessible* current, int role, const QRectF& extents, bool barTitle) {
                             // A menu bar's titles show with or without an open menu: counted,
                             // they would make a menu that has not opened yet (or has closed)
                             // read as showing, with the title for its only item.
                             if (!atspi::isMenuItemRole(role) || barTitle || extents.isEmpty())
                                 return;
                             items.push_back({wrap(static_cast<AtspiAccessible*>(atspi::objectRef(current))), extents});
                         },
            kMenuWalkTimeouts);
        // A walk cut short says nothing of what shows: not "no menu open" (which would read an
        // open menu as closed), not an application that stopped answering either.
        if (!complete)
            return R::failed(AccessibilityError::failure);
        return R::success(std::move(items));
    });
}

AccessibilityResult<AccessibilityElement> AtspiAccessibility::copyElementAtPosition(const AccessibilityElement& application,
                                                                                    QPointF point)
{
    using R = Result<AccessibilityElement>;
    const AtspiElementHandle* handle = handleOf(application);
    if (const auto error = unaskable(handle, isAvailable()))
        return R::failed(*error);
    return AtspiConnection::shared().run([handle, point, keep = application]() -> R {
        const Request request(*handle);
        const int x = int(std::floor(point.x()));
        const int y = int(std::floor(point.y()));
        auto windows = windowsOf(request, handle->accessible, false);
        if (!windows.ok())
            return R::failed(windows.error);
        // Chromium's menus are windows of their own, and its windows hold hundreds of elements
        // that cover the point: the search would only spend the request's time.
        if (!isChromium(request, handle->accessible)) {
            bool complete = true;
            if (AtspiAccessible* menu =
                    showingMenuAt(request, handle->accessible, QPointF(x, y), kMenuSearchBudget, &complete)) {
                windows.value->insert(windows.value->begin(), menu);
            } else if (!complete) {
                // A search cut short may have missed the open menu at the point: the window
                // beneath would answer with the widget under the menu, a wrong element where none
                // is due. An application too slow for the walk is one that ran out of time.
                for (AtspiAccessible* window : *windows.value)
                    atspi::objectUnref(window);
                return R::failed(AccessibilityError::cannotComplete);
            }
        }
        AtspiAccessible* hit = nullptr;
        AccessibilityError failure = AccessibilityError::success;
        for (AtspiAccessible* window : *windows.value) {
            if (!hit && failure == AccessibilityError::success) {
                const auto extents = extentsOf(request, window);
                if (!extents.ok() && extents.error == AccessibilityError::cannotComplete)
                    failure = extents.error;
                else if (extents.ok() && extents.value->contains(QPointF(x, y))) {
                    // Down from the window, one level per question, to the deepest element.
                    AtspiAccessible* current = static_cast<AtspiAccessible*>(atspi::objectRef(window));
                    for (int depth = 0; depth < 64; ++depth) {
                        Ref<AtspiComponent> component(atspiLibrary().atspi_accessible_get_component_iface(current));
                        if (!component)
                            break;
                        const auto child = ask<AtspiAccessible*>(request, [&](GError** e) {
                            return atspiLibrary().atspi_component_get_accessible_at_point(component.get(), x, y, ATSPI_COORD_TYPE_SCREEN, e);
                        });
                        if (!child.ok()) {
                            if (child.error == AccessibilityError::cannotComplete)
                                failure = child.error;
                            break;
                        }
                        if (!*child.value || sameObject(*child.value, current)) {
                            if (*child.value)
                                atspi::objectUnref(*child.value);
                            break;
                        }
                        atspi::objectUnref(current);
                        current = *child.value;
                    }
                    hit = current;
                }
            }
            atspi::objectUnref(window);
        }
        if (failure != AccessibilityError::success) {
            if (hit)
                atspi::objectUnref(hit);
            return R::failed(failure);
        }
        if (!hit)
            return {AccessibilityError::success, std::nullopt};
        return R::success(wrap(hit));
    });
}

} // namespace vl::platform
