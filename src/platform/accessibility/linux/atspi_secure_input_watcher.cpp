#include <atspi/atspi.h>

#include "platform/accessibility/linux/atspi_secure_input_watcher.h"

#include "platform/accessibility/linux/atspi_connection.h"
#include "platform/accessibility/linux/gobject_calls.h"
#include "platform/input/secure_input_state.h"

#include "support/log.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QHash>
#include <QStringList>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QVariant>

namespace vl::platform {

using atspi::AtspiConnection;

namespace {

// How long the watcher waits for an application to tell the role of what got focus.
constexpr int kRoleTimeoutMs = 500;
// How many elements' roles the watcher remembers for when a later read fails.
constexpr qsizetype kRememberedElements = 256;

const support::Log& secureInputLog()
{
    static const support::Log instance(QStringLiteral("secure-input"));
    return instance;
}

QString keyOf(AtspiAccessible* accessible)
{
    if (!accessible || !accessible->parent.app || !accessible->parent.app->bus_name)
        return {};
    return QString::fromUtf8(accessible->parent.app->bus_name) + u'\n' + QString::fromUtf8(accessible->parent.path);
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

// Why a read failed, for the log line: libatspi reports a reply that did not come in time as an
// IPC error with D-Bus's own words.
QString reasonOf(const GError* error)
{
    if (!error)
        return QStringLiteral("invalid");
    const QString message = QString::fromUtf8(error->message);
    if (message.contains(QLatin1String("NoReply")) || message.contains(QLatin1String("Did not receive a reply"))
        || message.contains(QLatin1String("Timeout")))
        return QStringLiteral("timeout");
    return QStringLiteral("error");
}

} // namespace

struct AtspiSecureInputWatcher::Listener {
    QPointer<SecureInputState> state;
    AtspiEventListener* listener = nullptr;
    QString focusedKey;     // the element that turned secure input on
    qint32 ownPid = 0;

    // Queued to the main thread in event order.
    void publish(bool secure, bool judgeOwnFocus) const
    {
        QPointer<SecureInputState> target = state;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, secure, judgeOwnFocus] {
                if (target)
                    target->setEnabled(judgeOwnFocus ? ownFocusIsPassword() : secure);
            },
            Qt::QueuedConnection);
    }

    void handle(AtspiEvent* event)
    {
        const bool focusEvent = event->type && g_str_has_prefix(event->type, "focus:");
        const bool gained = focusEvent || event->detail1 != 0;
        const QString key = keyOf(event->source);
        if (!gained) {
            if (!focusedKey.isEmpty() && key == focusedKey) {
                focusedKey.clear();
                publish(false, false);
            }
            return;
        }
        atspi_set_timeout(kRoleTimeoutMs, -1);
        GError* error = nullptr;
        const guint pid = atspi_accessible_get_process_id(event->source, &error);
        if (error)
            g_error_free(std::exchange(error, nullptr));
        if (qint32(pid) == ownPid) {
            // Asking this process over the bus would wait on the main thread; Qt knows directly.
            focusedKey = key;
            publish(false, true);
            return;
        }
        if (event->source->parent.app)
            event->source->parent.app->cache = ATSPI_CACHE_NONE;
        const AtspiRole role = atspi_accessible_get_role(event->source, &error);
        bool secure = false;
        if (error || role == ATSPI_ROLE_INVALID) {
            // The role could not be read (a slow application, a bus error): a field this watcher
            // knows as a password field stays one, and one never read counts as one. Failing
            // open would let a password's keys reach the key display and keyword expansion.
            const auto known = passwordByKey.constFind(key);
            secure = known == passwordByKey.constEnd() || key.isEmpty() ? true : *known;
            secureInputLog().notice(QStringLiteral("focus-role unreadable known=%1 secure=%2 reason=%3")
                             .arg(known != passwordByKey.constEnd() ? 1 : 0)
                             .arg(secure ? 1 : 0)
                             .arg(reasonOf(error)));
            if (error)
                g_error_free(std::exchange(error, nullptr));
        } else {
            secure = isPasswordRole(int(role));
            remember(key, secure);
        }
        focusedKey = secure ? key : QString();
        publish(secure, false);
    }

    // What the last read of each element's role said; bounded, oldest dropped first.
    void remember(const QString& key, bool password)
    {
        if (key.isEmpty())
            return;
        if (!passwordByKey.contains(key)) {
            order.push_back(key);
            if (order.size() > kRememberedElements)
                passwordByKey.remove(order.takeFirst());
        }
        passwordByKey.insert(key, password);
    }

    QHash<QString, bool> passwordByKey;
    QStringList order;
};

namespace {

void onFocusEvent(AtspiEvent* event, void* data)
{
    static_cast<AtspiSecureInputWatcher::Listener*>(data)->handle(event);
    atspi::eventFree(event);
}

const char* const kEvents[] = {"focus:", "object:state-changed:focused"};

} // namespace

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
    if (m_listener)
        return true;
    AtspiConnection& connection = AtspiConnection::shared();
    if (!connection.isConnected())
        return false;
    auto* listener = new Listener;
    listener->state = m_state;
    listener->ownPid = qint32(QCoreApplication::applicationPid());
    const bool registered = connection.run([listener] {
        listener->listener = atspi_event_listener_new(onFocusEvent, listener, nullptr);
        bool any = false;
        for (const char* type : kEvents) {
            GError* error = nullptr;
            if (atspi_event_listener_register(listener->listener, type, &error))
                any = true;
            if (error)
                g_error_free(error);
        }
        return any;
    });
    if (!registered) {
        connection.run([listener] {
            atspi::objectUnref(listener->listener);
            delete listener;
        });
        return false;
    }
    m_listener = listener;
    return true;
}

void AtspiSecureInputWatcher::stop()
{
    if (!m_listener)
        return;
    Listener* listener = std::exchange(m_listener, nullptr);
    // Callbacks run on the worker, so once this has run there are no more of them.
    AtspiConnection::shared().run([listener] {
        for (const char* type : kEvents) {
            GError* error = nullptr;
            atspi_event_listener_deregister(listener->listener, type, &error);
            if (error)
                g_error_free(error);
        }
        atspi::objectUnref(listener->listener);
        delete listener;
    });
    // After any state the last events queued.
    QPointer<SecureInputState> state = m_state;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state] {
            if (state)
                state->setEnabled(false);
        },
        Qt::QueuedConnection);
}

} // namespace vl::platform
