#include "platform/accessibility/linux/atspi_secure_input_watcher.h"

#include "platform/desktop_session.h"
#include "platform/input/secure_input_state.h"

#include "support/log.h"

#include <atspi/atspi-constants.h>
#include <gio/gio.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <utility>

namespace vl::platform {

namespace {

// How long the watcher waits for an application to tell the role of what got focus.
constexpr int kRoleTimeoutMs = 500;
// How long the bus itself (its address, the registry, a connection's process) may take; the
// accessibility bus launcher may have to start first.
constexpr int kBusTimeoutMs = 5000;
// How many elements' roles the watcher remembers for when a later read fails.
constexpr qsizetype kRememberedElements = 256;
// How many applications the watcher remembers as having been in front before the one there now.
constexpr std::size_t kRememberedLeftFront = 16;
// Asking an application in front for its focused element: the elements one search reads at most,
// how long it may take, and how often (and how far apart) it is tried while the application has
// not joined the bus or shows no focus yet.
constexpr int kSearchedElements = 400;
constexpr int kSearchBudgetMs = 1500;
constexpr int kSearchAttempts = 8;
constexpr int kSearchRetryMs = 400;
// A node listing more children than this (a long list or table) is not searched below.
constexpr gsize kSearchedChildren = 200;

constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kRegistryPath = "/org/a11y/atspi/registry";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kAccessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char* const kEvents[] = {"focus:", "object:state-changed:focused"};

const support::Log& secureInputLog()
{
    static const support::Log instance(QStringLiteral("secure-input"));
    return instance;
}

QString keyOf(const char* sender, const char* path)
{
    if (!sender || !*sender || !path)
        return {};
    return QString::fromUtf8(sender) + u'\n' + QString::fromUtf8(path);
}

// Whether this program's focused object takes a password; main thread only.
bool ownFocusIsPassword()
{
    QObject* focus = QGuiApplication::focusObject();
    if (!focus)
        return false;
    if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(focus)) {
        if (accessible->state().passwordEdit)
            return true;
    }
    // A line edit in a password echo mode (Password, PasswordEchoOnEdit).
    const QVariant echoMode = focus->property("echoMode");
    return echoMode.isValid() && (echoMode.toInt() == 2 || echoMode.toInt() == 3);
}

// Runs `step` on the main thread, after what was queued there before it; nothing without an
// application.
void onMainThread(std::function<void()> step)
{
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(step), Qt::QueuedConnection);
}

// Why a read failed, for the log line.
QString reasonOf(const GError* error)
{
    if (!error)
        return QStringLiteral("invalid");
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT))
        return QStringLiteral("timeout");
    return QStringLiteral("error");
}

// A reply of one call, freed with the object.
struct BusReply {
    GVariant* value = nullptr;
    GError* error = nullptr;
    BusReply() = default;
    BusReply(const BusReply&) = delete;
    BusReply& operator=(const BusReply&) = delete;
    ~BusReply()
    {
        if (value)
            g_variant_unref(value);
        if (error)
            g_error_free(error);
    }
    explicit operator bool() const { return value != nullptr; }
};

// Calls to the registry may start it (the accessibility bus starts it on first use); calls to an
// application's own connection never start anything.
void callBus(GDBusConnection* bus, const char* destination, const char* path, const char* interface, const char* method,
             GVariant* parameters, const char* replyType, int timeoutMs, BusReply& reply)
{
    const bool registry = g_strcmp0(destination, "org.a11y.atspi.Registry") == 0;
    reply.value = g_dbus_connection_call_sync(bus, destination, path, interface, method, parameters,
                                              G_VARIANT_TYPE(replyType),
                                              registry ? G_DBUS_CALL_FLAGS_NONE : G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                              timeoutMs, nullptr, &reply.error);
}

// The accessibility bus's address: the one given, else the one the session bus's launcher tells.
QByteArray accessibilityBusAddress()
{
    const QByteArray given = qgetenv("AT_SPI_BUS_ADDRESS");
    if (!given.isEmpty())
        return given;
    if (!sessionBusIsAtHand())
        return {};
    GError* error = nullptr;
    gchar* sessionAddress = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!sessionAddress) {
        g_clear_error(&error);
        return {};
    }
    // A connection of its own, closed again: the shared session connection would end the
    // process when the bus goes.
    GDBusConnection* session = g_dbus_connection_new_for_address_sync(
        sessionAddress,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                             | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(sessionAddress);
    if (!session) {
        g_clear_error(&error);
        return {};
    }
    QByteArray address;
    GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                                  nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs,
                                                  nullptr, &error);
    if (reply) {
        const gchar* text = nullptr;
        g_variant_get(reply, "(&s)", &text);
        address = QByteArray(text ? text : "");
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    g_dbus_connection_close_sync(session, nullptr, nullptr);
    g_object_unref(session);
    return address;
}

struct WatcherJob {
    std::function<void()> job;
};

gboolean runWatcherJob(gpointer data)
{
    static_cast<WatcherJob*>(data)->job();
    return G_SOURCE_REMOVE;
}

void deleteWatcherJob(gpointer data)
{
    delete static_cast<WatcherJob*>(data);
}

} // namespace

struct AtspiSecureInputWatcher::Listener {
    // ---- set on the main thread before the thread starts, read anywhere ----
    QPointer<SecureInputState> state;
    qint64 ownPid = 0;
    // Raised by every activation; a search for an application no longer in front gives up.
    std::atomic<quint64> activation{0};
    // Set on the thread when a start in the background found no accessibility bus.
    std::atomic<bool> unreachable{false};

    // ---- the thread ----
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;

    // ---- the thread's own ----
    GDBusConnection* bus = nullptr;
    std::vector<guint> subscriptions;
    QString focusedKey; // the element that turned secure input on
    QHash<QString, bool> passwordByKey;
    QStringList order;
    // The process whose focus an event told of last since the latest activation.
    qint64 heardFrom = 0;
    // The application in front, as the latest activation said, and those in front before it.
    qint64 frontPid = 0;
    std::deque<qint64> leftFront;
    // The latest focus passed over for coming from an application no longer in front: should its
    // application come to the front again, it holds.
    struct PassedOver {
        QByteArray sender;
        QByteArray path;
        qint64 pid = 0;
    };
    std::optional<PassedOver> passedOver;

    Listener()
    {
        context = g_main_context_new();
        loop = g_main_loop_new(context, FALSE);
        thread = std::thread([this] {
            // Replies and signals of the connection made here are dispatched here only.
            g_main_context_push_thread_default(context);
            g_main_loop_run(loop);
            g_main_context_pop_thread_default(context);
        });
    }

    ~Listener()
    {
        post([this] { g_main_loop_quit(loop); });
        thread.join();
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    void post(std::function<void()> job) const
    {
        g_main_context_invoke_full(context, G_PRIORITY_DEFAULT, runWatcherJob, new WatcherJob{std::move(job)},
                                   deleteWatcherJob);
    }

    void postLater(int delayMs, std::function<void()> job) const
    {
        GSource* source = g_timeout_source_new(guint(delayMs));
        g_source_set_callback(source, runWatcherJob, new WatcherJob{std::move(job)}, deleteWatcherJob);
        g_source_attach(source, context);
        g_source_unref(source);
    }

    // Runs `job` on the thread and waits for its result.
    template <class F>
    std::invoke_result_t<F&> run(F job)
    {
        using R = std::invoke_result_t<F&>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
        std::future<R> result = task->get_future();
        post([task] { (*task)(); });
        return result.get();
    }

    // ---- on the thread ----

    bool connect()
    {
        const QByteArray address = accessibilityBusAddress();
        if (address.isEmpty())
            return false;
        GError* error = nullptr;
        bus = g_dbus_connection_new_for_address_sync(
            address.constData(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                 | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!bus) {
            secureInputLog().notice(QStringLiteral("accessibility bus unreachable reason=%1")
                                        .arg(error ? QString::fromUtf8(error->message) : QString()));
            g_clear_error(&error);
            return false;
        }
        subscriptions.push_back(g_dbus_connection_signal_subscribe(bus, nullptr, "org.a11y.atspi.Event.Focus", "Focus",
                                                                   nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                                   onSignal, this, nullptr));
        subscriptions.push_back(g_dbus_connection_signal_subscribe(bus, nullptr, "org.a11y.atspi.Event.Object",
                                                                   "StateChanged", nullptr, "focused",
                                                                   G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr));
        // Applications send only the events somebody registered for.
        bool any = false;
        for (const char* type : kEvents) {
            BusReply reply;
            callBus(bus, kRegistry, kRegistryPath, "org.a11y.atspi.Registry", "RegisterEvent",
                 g_variant_new("(s@ass)", type, g_variant_new_strv(nullptr, 0), ""), "()", kBusTimeoutMs, reply);
            any = any || reply;
        }
        if (!any)
            disconnect();
        return any;
    }

    void disconnect()
    {
        if (!bus)
            return;
        for (const guint id : subscriptions)
            g_dbus_connection_signal_unsubscribe(bus, id);
        subscriptions.clear();
        for (const char* type : kEvents) {
            BusReply reply;
            callBus(bus, kRegistry, kRegistryPath, "org.a11y.atspi.Registry", "DeregisterEvent", g_variant_new("(s)", type),
                 "()", kRoleTimeoutMs, reply);
        }
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(std::exchange(bus, nullptr));
    }

    static void onSignal(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*, const gchar* member,
                         GVariant* parameters, gpointer data)
    {
        auto* self = static_cast<Listener*>(data);
        if (!self->bus)
            return;
        // (detail, detail1, detail2, any data[, properties]): detail1 says whether a state was
        // gained; a focus event always gains.
        gint32 detail1 = 0;
        if (g_variant_is_of_type(parameters, G_VARIANT_TYPE_TUPLE) && g_variant_n_children(parameters) >= 2) {
            GVariant* value = g_variant_get_child_value(parameters, 1);
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
                detail1 = g_variant_get_int32(value);
            g_variant_unref(value);
        }
        self->handle(sender, path, g_strcmp0(member, "Focus") == 0 || detail1 != 0);
    }

    // Queued to the main thread in event order. The debug line after it says what the event of
    // process `pid` came to, once the state has taken it.
    void publish(bool secure, bool judgeOwnFocus, qint64 pid) const
    {
        onMainThread([target = state, secure, judgeOwnFocus, pid] {
            if (!target)
                return;
            target->setEnabled(judgeOwnFocus ? ownFocusIsPassword() : secure);
            secureInputLog().debug(QStringLiteral("focus judged pid=%1 secure=%2").arg(pid).arg(int(target->isEnabled())));
        });
    }

    // Says on the main thread, in event order as publish() does, that the focus event of process
    // `pid` changed nothing.
    static void publishPassedOver(qint64 pid)
    {
        onMainThread(
            [pid] { secureInputLog().debug(QStringLiteral("focus judged pid=%1 passed over: no longer in front").arg(pid)); });
    }

    std::optional<qint64> processOf(const char* busName)
    {
        BusReply reply;
        callBus(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
             g_variant_new("(s)", busName), "(u)", kRoleTimeoutMs, reply);
        if (!reply)
            return std::nullopt;
        guint32 pid = 0;
        g_variant_get(reply.value, "(u)", &pid);
        return qint64(pid);
    }

    void handle(const char* sender, const char* path, bool gained)
    {
        const QString key = keyOf(sender, path);
        if (!gained) {
            secureInputLog().debug(QStringLiteral("focus lost path=%1 held=%2").arg(QString::fromUtf8(path)).arg(int(key == focusedKey)));
            if (!focusedKey.isEmpty() && key == focusedKey) {
                focusedKey.clear();
                publish(false, false, 0);
            }
            return;
        }
        if (key.isEmpty())
            return;
        const std::optional<qint64> pid = processOf(sender);
        secureInputLog().debug(QStringLiteral("focus gained pid=%1 path=%2").arg(pid ? *pid : -1).arg(QString::fromUtf8(path)));
        // An application takes in the focus it is given in its own time: one that was busy or
        // stalled may tell of it after the keyboard has moved on to another application, whose
        // password field then would count as left. The word of an application known to have left
        // the front since is passed over.
        if (pid && *pid != ownPid && *pid != frontPid
            && std::find(leftFront.begin(), leftFront.end(), *pid) != leftFront.end()) {
            passedOver = PassedOver{QByteArray(sender), QByteArray(path), *pid};
            publishPassedOver(*pid);
            return;
        }
        passedOver.reset();
        if (pid)
            heardFrom = *pid;
        if (pid && *pid == ownPid) {
            // Asking this process over the bus would wait on the main thread; Qt knows directly.
            focusedKey = key;
            publish(false, true, *pid);
            return;
        }
        judge(sender, path, key, pid.value_or(0));
    }

    // The element `path` of `sender` has the focus: secure input follows its role.
    void judge(const char* sender, const char* path, const QString& key, qint64 pid)
    {
        BusReply reply;
        callBus(bus, sender, path, kAccessibleInterface, "GetRole", nullptr, "(u)", kRoleTimeoutMs, reply);
        guint32 role = ATSPI_ROLE_INVALID;
        if (reply)
            g_variant_get(reply.value, "(u)", &role);
        bool secure = false;
        if (!reply || role == ATSPI_ROLE_INVALID) {
            // The role could not be read (a slow application, a bus error): a field this watcher
            // knows as a password field stays one, and one never read counts as one. Failing
            // open would let a password's keys reach the key display and keyword expansion.
            const auto known = passwordByKey.constFind(key);
            secure = known == passwordByKey.constEnd() ? true : *known;
            secureInputLog().notice(QStringLiteral("focus-role unreadable known=%1 secure=%2 reason=%3")
                                        .arg(known != passwordByKey.constEnd() ? 1 : 0)
                                        .arg(secure ? 1 : 0)
                                        .arg(reasonOf(reply.error)));
        } else {
            secure = isPasswordRole(int(role));
            remember(key, secure);
        }
        focusedKey = secure ? key : QString();
        publish(secure, false, pid);
    }

    // What the last read of each element's role said; bounded, oldest dropped first.
    void remember(const QString& key, bool password)
    {
        if (!passwordByKey.contains(key)) {
            order.push_back(key);
            if (order.size() > kRememberedElements)
                passwordByKey.remove(order.takeFirst());
        }
        passwordByKey.insert(key, password);
    }

    // ---- the application in front ----

    void activated(qint64 pid, quint64 generation)
    {
        heardFrom = 0;
        if (frontPid != 0 && frontPid != pid) {
            leftFront.erase(std::remove(leftFront.begin(), leftFront.end(), frontPid), leftFront.end());
            leftFront.push_back(frontPid);
            if (leftFront.size() > kRememberedLeftFront)
                leftFront.pop_front();
        }
        leftFront.erase(std::remove(leftFront.begin(), leftFront.end(), pid), leftFront.end());
        frontPid = pid;
        secureInputLog().debug(QStringLiteral("front application pid=%1").arg(pid));
        // Its focus came a moment before the activation did: it is the newest word of it.
        if (passedOver && passedOver->pid == pid && pid != ownPid) {
            const PassedOver focus = *std::exchange(passedOver, std::nullopt);
            heardFrom = pid;
            judge(focus.sender.constData(), focus.path.constData(), keyOf(focus.sender.constData(), focus.path.constData()),
                  pid);
            return;
        }
        passedOver.reset();
        if (pid == ownPid) {
            publish(false, true, pid);
            return;
        }
        search(pid, generation, 0);
    }

    void search(qint64 pid, quint64 generation, int attempt)
    {
        if (!bus || generation != activation.load() || heardFrom == pid)
            return;
        QByteArray busName;
        const std::optional<QByteArray> path = focusedElementOf(pid, &busName);
        // Whatever the application said in the meantime is newer than the search.
        if (!bus || generation != activation.load() || heardFrom == pid)
            return;
        if (path) {
            secureInputLog().info(QStringLiteral("focus found in the application in front attempt=%1").arg(attempt));
            judge(busName.constData(), path->constData(), keyOf(busName.constData(), path->constData()), pid);
            return;
        }
        if (attempt + 1 < kSearchAttempts)
            postLater(kSearchRetryMs, [this, pid, generation, attempt] { search(pid, generation, attempt + 1); });
    }

    // The bus name and root of the application of process `pid` on the accessibility bus.
    std::optional<std::pair<QByteArray, QByteArray>> applicationOf(qint64 pid)
    {
        BusReply reply;
        callBus(bus, kRegistry, kRootPath, kAccessibleInterface, "GetChildren", nullptr, "(a(so))", kBusTimeoutMs, reply);
        if (!reply)
            return std::nullopt;
        GVariantIter* children = nullptr;
        g_variant_get(reply.value, "(a(so))", &children);
        const gchar* name = nullptr;
        const gchar* root = nullptr;
        std::optional<std::pair<QByteArray, QByteArray>> found;
        while (!found && g_variant_iter_next(children, "(&s&o)", &name, &root)) {
            if (processOf(name) == pid)
                found = std::make_pair(QByteArray(name), QByteArray(root));
        }
        g_variant_iter_free(children);
        return found;
    }

    std::optional<quint64> statesOf(const QByteArray& busName, const QByteArray& path)
    {
        BusReply reply;
        callBus(bus, busName.constData(), path.constData(), kAccessibleInterface, "GetState", nullptr, "(au)",
             kRoleTimeoutMs, reply);
        if (!reply)
            return std::nullopt;
        GVariantIter* words = nullptr;
        g_variant_get(reply.value, "(au)", &words);
        quint64 states = 0;
        guint32 word = 0;
        for (int index = 0; index < 2 && g_variant_iter_next(words, "u", &word); ++index)
            states |= quint64(word) << (32 * index);
        g_variant_iter_free(words);
        return states;
    }

    std::optional<std::vector<QByteArray>> childrenOf(const QByteArray& busName, const QByteArray& path)
    {
        BusReply reply;
        callBus(bus, busName.constData(), path.constData(), kAccessibleInterface, "GetChildren", nullptr, "(a(so))",
             kRoleTimeoutMs, reply);
        if (!reply)
            return std::nullopt;
        GVariantIter* children = nullptr;
        g_variant_get(reply.value, "(a(so))", &children);
        std::vector<QByteArray> paths;
        if (g_variant_iter_n_children(children) <= kSearchedChildren) {
            const gchar* name = nullptr;
            const gchar* child = nullptr;
            while (g_variant_iter_next(children, "(&s&o)", &name, &child)) {
                // Children that live in another process (an embedded plug) are not followed.
                if (busName == name)
                    paths.emplace_back(child);
            }
        }
        g_variant_iter_free(children);
        return paths;
    }

    // The element with the keyboard focus in the application's active window (or its showing
    // windows when none says it is active), breadth first and bounded; none when there is no
    // such application (yet), nothing has the focus, or the application does not answer.
    std::optional<QByteArray> focusedElementOf(qint64 pid, QByteArray* busName)
    {
        static constexpr auto has = [](quint64 states, AtspiStateType state) { return (states >> state) & 1; };
        QElapsedTimer clock;
        clock.start();
        const auto application = applicationOf(pid);
        if (!application)
            return std::nullopt;
        *busName = application->first;
        const auto windows = childrenOf(application->first, application->second);
        if (!windows)
            return std::nullopt;
        std::deque<QByteArray> queue;
        std::vector<QByteArray> showing;
        for (const QByteArray& window : *windows) {
            const auto states = statesOf(application->first, window);
            if (!states)
                return std::nullopt;
            if (has(*states, ATSPI_STATE_FOCUSED))
                return window;
            if (has(*states, ATSPI_STATE_ACTIVE))
                queue.push_back(window);
            else if (has(*states, ATSPI_STATE_SHOWING))
                showing.push_back(window);
        }
        if (queue.empty())
            queue.assign(showing.begin(), showing.end());
        int searched = 0;
        bool top = true;
        while (!queue.empty() && searched < kSearchedElements && clock.elapsed() < kSearchBudgetMs) {
            const std::size_t level = queue.size();
            for (std::size_t i = 0; i < level && searched < kSearchedElements; ++i, ++searched) {
                const QByteArray node = std::move(queue.front());
                queue.pop_front();
                if (!top) {
                    const auto states = statesOf(application->first, node);
                    if (!states)
                        return std::nullopt;
                    if (has(*states, ATSPI_STATE_FOCUSED))
                        return node;
                    if (!has(*states, ATSPI_STATE_SHOWING) || has(*states, ATSPI_STATE_MANAGES_DESCENDANTS))
                        continue;
                }
                const auto children = childrenOf(application->first, node);
                if (!children)
                    return std::nullopt;
                queue.insert(queue.end(), children->begin(), children->end());
            }
            top = false;
        }
        return std::nullopt;
    }
};

AtspiSecureInputWatcher::AtspiSecureInputWatcher(SecureInputState* state)
    : m_state(state)
{
}

AtspiSecureInputWatcher::~AtspiSecureInputWatcher()
{
    stop();
}

bool AtspiSecureInputWatcher::isPasswordRole(int atspiRole)
{
    return atspiRole == ATSPI_ROLE_PASSWORD_TEXT;
}

bool AtspiSecureInputWatcher::start()
{
    if (isWatching())
        return true;
    std::unique_ptr<Listener> listener = newListener();
    Listener* raw = listener.get();
    if (!listener->run([raw] { return raw->connect(); }))
        return false;
    m_listener = std::move(listener);
    return true;
}

void AtspiSecureInputWatcher::startInBackground()
{
    if (isWatching())
        return;
    m_listener.reset(); // one that could not reach the bus: its thread ends
    m_listener = newListener();
    Listener* raw = m_listener.get();
    // Jobs run in order on the thread: whatever is posted after this finds the connection made
    // (or none, when the bus cannot be reached, and then does nothing).
    raw->post([raw] {
        if (!raw->connect())
            raw->unreachable = true;
        // Said once the start is over: until then the thread opens GIO, and the dynamic loader's
        // lock it holds meanwhile stops every other thread that starts a thread or opens a library
        // (the first keys of a keyword do), for a quarter of a second on a busy computer.
        secureInputLog().info(QStringLiteral("secure input watcher started watching=%1").arg(int(!raw->unreachable)));
    });
}

bool AtspiSecureInputWatcher::isWatching() const
{
    return m_listener && !m_listener->unreachable;
}

std::unique_ptr<AtspiSecureInputWatcher::Listener> AtspiSecureInputWatcher::newListener() const
{
    auto listener = std::make_unique<Listener>();
    listener->state = m_state;
    listener->ownPid = QCoreApplication::applicationPid();
    return listener;
}

void AtspiSecureInputWatcher::stop()
{
    if (!m_listener)
        return;
    std::unique_ptr<Listener> listener = std::move(m_listener);
    Listener* raw = listener.get();
    // Once this has run no event is handled any more.
    listener->run([raw] { raw->disconnect(); });
    listener.reset();
    // After any state the last events queued.
    onMainThread([state = QPointer<SecureInputState>(m_state)] {
        if (state)
            state->setEnabled(false);
    });
}

void AtspiSecureInputWatcher::applicationActivated(qint64 pid)
{
    if (!m_listener || pid <= 0)
        return;
    Listener* listener = m_listener.get();
    const quint64 generation = ++listener->activation;
    listener->post([listener, pid, generation] { listener->activated(pid, generation); });
}

} // namespace vl::platform
