#include "platform/accessibility/linux/atspi_connection.h"

#include "platform/accessibility/linux/atspi_library.h"
#include "platform/accessibility/linux/gobject_calls.h"
#include "platform/desktop_session.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

namespace vl::platform::atspi {

struct AtspiConnection::State {
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;
    std::thread::id threadId;
    std::mutex mutex;
    std::condition_variable started;
    bool running = false;
    std::mutex connectMutex;
    std::optional<std::chrono::steady_clock::time_point> lastAttempt;
    std::atomic<bool> connected = false;
    // Worker only: the applications met so far (dropped when libatspi lets them go) and the
    // accessibility bus itself.
    std::unordered_set<AtspiApplication*> applications;
    DBusConnection* bus = nullptr;
};

namespace {

struct PostedJob {
    std::function<void()> job;
};

gboolean runPostedJob(gpointer data)
{
    static_cast<PostedJob*>(data)->job();
    return G_SOURCE_REMOVE;
}

void deletePostedJob(gpointer data)
{
    delete static_cast<PostedJob*>(data);
}

// Runs once per turn of the worker's loop, before it waits: whatever the last turn read (the
// answer that makes libatspi open a direct connection) is followed at once.
struct KeepSource {
    GSource source;
    AtspiConnection* connection;
};

gboolean keepPrepare(GSource* source, gint* timeout)
{
    *timeout = -1;
    reinterpret_cast<KeepSource*>(source)->connection->keepKnownApplicationsOnWorker();
    return FALSE;
}

gboolean keepCheck(GSource*)
{
    return FALSE;
}

gboolean keepDispatch(GSource*, GSourceFunc, gpointer)
{
    return G_SOURCE_CONTINUE;
}

GSourceFuncs keepFuncs = {keepPrepare, keepCheck, keepDispatch, nullptr, nullptr, nullptr};

// A bus whose address is given, or the session bus at its standard place in the runtime folder.
bool sessionBusIsReachable()
{
    return !qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS") || sessionBusIsAtHand();
}

} // namespace

AtspiConnection& AtspiConnection::shared()
{
    // Never destroyed: the worker may still hold libatspi objects while static destructors run.
    static AtspiConnection* connection = new AtspiConnection();
    return *connection;
}

AtspiConnection::AtspiConnection()
    : m_state(std::make_unique<State>())
{
    m_state->context = g_main_context_new();
    m_state->loop = g_main_loop_new(m_state->context, FALSE);
    m_state->thread = std::thread([this] { work(); });
    std::unique_lock lock(m_state->mutex);
    m_state->started.wait(lock, [this] { return m_state->running; });
    m_state->thread.detach();
}

void AtspiConnection::work()
{
    g_main_context_push_thread_default(m_state->context);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->threadId = std::this_thread::get_id();
        m_state->running = true;
    }
    m_state->started.notify_all();
    GSource* keep = g_source_new(&keepFuncs, sizeof(KeepSource));
    reinterpret_cast<KeepSource*>(keep)->connection = this;
    // Before every other source, so that its prepare step runs on every turn.
    g_source_set_priority(keep, G_PRIORITY_HIGH - 100);
    g_source_attach(keep, m_state->context);
    g_source_unref(keep);
    g_main_loop_run(m_state->loop);
}

void AtspiConnection::keepOnWorker(AtspiApplication* application)
{
    if (!application || !m_state->connected)
        return;
    if (m_state->applications.insert(application).second) {
        g_object_weak_ref(
            G_OBJECT(application),
            [](gpointer data, GObject* gone) {
                static_cast<State*>(data)->applications.erase(reinterpret_cast<AtspiApplication*>(gone));
            },
            m_state.get());
    }
    DBusConnection* direct = application->bus;
    if (!direct || direct == m_state->bus)
        return;
    // Off the main thread's context first, so that nothing of it is read there any more; then
    // the application is asked over the accessibility bus again, and the direct connection is
    // closed (a pending request on it ends with an error). Over the bus, a request made while
    // libatspi handles an answer waits for its own reply; over the direct connection it would
    // dispatch that connection again from inside its own dispatch and wait for itself for good.
    atspiLibrary().atspi_dbus_connection_setup_with_g_main(direct, m_state->context);
    application->bus = dbus_connection_ref(m_state->bus);
    dbus_connection_close(direct);
    dbus_connection_unref(direct);
}

void AtspiConnection::keepKnownApplicationsOnWorker()
{
    if (!m_state->connected)
        return;
    for (AtspiApplication* application : m_state->applications)
        keepOnWorker(application);
}

GMainContext* AtspiConnection::workerContext() const
{
    return m_state->context;
}

bool AtspiConnection::isWorkerThread() const
{
    return std::this_thread::get_id() == m_state->threadId;
}

void AtspiConnection::post(std::function<void()> job)
{
    g_main_context_invoke_full(m_state->context, G_PRIORITY_DEFAULT, runPostedJob, new PostedJob{std::move(job)},
                               deletePostedJob);
}

bool AtspiConnection::isConnected()
{
    if (m_state->connected)
        return true;
    // Waits for an attempt made in the background, if one runs.
    std::lock_guard lock(m_state->connectMutex);
    if (m_state->connected)
        return true;
    if (!mayAttemptNow())
        return false;
    m_state->connected = run([this] { return connectOnWorker(); });
    return m_state->connected;
}

void AtspiConnection::connectInBackground()
{
    if (m_state->connected)
        return;
    post([this] {
        // A caller that holds the lock waits for a job of its own queued behind this one, which
        // connects: this one gives way.
        std::unique_lock lock(m_state->connectMutex, std::try_to_lock);
        if (!lock.owns_lock() || m_state->connected || !mayAttemptNow())
            return;
        m_state->connected = connectOnWorker();
    });
}

bool AtspiConnection::hasConnected() const
{
    return m_state->connected;
}

bool AtspiConnection::mayAttemptNow()
{
    // The bus can come up while the program runs (assistive technologies turned on): a process
    // that found none asks again, at most once per interval so that callers in a loop stay cheap.
    const auto now = std::chrono::steady_clock::now();
    if (m_state->lastAttempt && now - *m_state->lastAttempt < kRetryInterval)
        return false;
    m_state->lastAttempt = now;
    return true;
}

bool AtspiConnection::connectOnWorker()
{
    // Without a session bus libdbus would start one tied to the X display (dbus-launch),
    // which takes long and outlives this process; a missing bus means accessibility is
    // simply unavailable (for now).
    if (!sessionBusIsReachable())
        return false;
    // Without libatspi there is no accessibility to reach.
    if (!AtspiLibrary::load())
        return false;
    // A failed look-up leaves libatspi uninitialised, so it can be asked again later.
    if (!atspiLibrary().atspi_get_a11y_bus())
        return false;
    const int status = atspiLibrary().atspi_init();
    if (status != 0 && status != 1)
        return false;
    // Events and replies are dispatched on this thread only.
    atspiLibrary().atspi_set_main_context(m_state->context);
    m_state->bus = atspiLibrary().atspi_get_a11y_bus();
    return true;
}

} // namespace vl::platform::atspi

// libatspi attaches the direct connection it opens to an application (GTK's and Chromium's bridges
// offer one), and at its start the accessibility bus, to GLib's default main context: the one
// Qt's main thread runs. The main thread then read that connection while the worker moved it to
// its own context, and freed what the main thread's read was using: the program crashed in
// libatspi's dispatch. The program exports this definition (src/CMakeLists.txt), so libatspi's own
// calls reach it, and a connection set up on the worker goes to the worker's context from the
// start. libatspi's definition does the work.
extern "C" void atspi_dbus_connection_setup_with_g_main(DBusConnection* connection, GMainContext* context)
{
    using vl::platform::atspi::AtspiConnection;
    AtspiConnection& shared = AtspiConnection::shared();
    if (shared.isWorkerThread() && (!context || context == g_main_context_default()))
        context = shared.workerContext();
    vl::platform::atspi::atspiLibrary().atspi_dbus_connection_setup_with_g_main(connection, context);
}
