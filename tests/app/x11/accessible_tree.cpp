#include "app/x11/accessible_tree.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QTest>

#include <algorithm>
#include <utility>

namespace vl::test {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
constexpr int kNodeLimit = 6000;
// How long one accessibility call may wait for the program's answer.
constexpr int kCallMs = 15000;

// Whether a GetState reply holds the state bit; none when it is no reply.
std::optional<bool> holds(const QDBusMessage& reply, int bit)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const auto words = qdbus_cast<QList<uint>>(reply.arguments().constFirst());
    return words.size() > bit / 32 && (words.at(bit / 32) & (1u << (bit % 32))) != 0;
}

} // namespace

AccessibleTree::AccessibleTree(const QProcessEnvironment& environment, QString name)
    : m_environment(environment)
    , m_name(std::move(name))
{
}

AccessibleTree::~AccessibleTree()
{
    if (m_bus)
        QDBusConnection::disconnectFromBus(m_bus->name());
}

QList<std::pair<QString, QString>> AccessibleTree::references(const QDBusMessage& reply)
{
    QList<std::pair<QString, QString>> found;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return found;
    const QDBusArgument argument = reply.arguments().constFirst().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        found.append({service, path.path()});
    }
    argument.endArray();
    return found;
}

QDBusConnection& AccessibleTree::bus()
{
    if (m_bus && m_bus->isConnected())
        return *m_bus;
    QString address;
    {
        const QString name = QStringLiteral("a11y-session-") + m_name;
        QDBusConnection session =
            QDBusConnection::connectToBus(m_environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")), name);
        QDBusPendingCall pending = session.asyncCall(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
            10000);
        if (QTest::qWaitFor([&] { return pending.isFinished(); }, 11000)) {
            const QDBusMessage reply = pending.reply();
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                address = reply.arguments().constFirst().toString();
        }
        QDBusConnection::disconnectFromBus(name);
    }
    if (m_bus)
        QDBusConnection::disconnectFromBus(m_bus->name());
    m_bus = QDBusConnection::connectToBus(address, QStringLiteral("a11y-") + m_name);
    return *m_bus;
}

QDBusMessage AccessibleTree::call(const Control& control, const QString& interface, const QString& method,
                                  const QList<QVariant>& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(control.service, control.path, interface, method);
    message.setArguments(arguments);
    // Asked without blocking: a blocking call whose peer never answers was seen to wait past
    // its timeout for good. The program answers on its main thread, which a loaded machine can
    // keep busy for seconds (a settings page being built); an answer ends the wait at once.
    QDBusPendingCall pending = bus().asyncCall(message, kCallMs);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, kCallMs))
        return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.NoReply"), QStringLiteral("no answer"));
    return pending.reply();
}

QList<QDBusMessage> AccessibleTree::callAll(const QList<QDBusMessage>& messages)
{
    // Asked all at once, without blocking: the program answers them one after another, so a
    // walk over its controls waits a round trip a level instead of one a call (four calls a
    // control, some 12 ms each on a loaded machine: seven seconds a look at a settings page).
    const int timeoutMs = kCallMs + 20 * int(messages.size());
    QDBusConnection& connection = bus();
    QList<QDBusPendingCall> pending;
    pending.reserve(messages.size());
    for (const QDBusMessage& message : messages)
        pending.append(connection.asyncCall(message, timeoutMs));
    // A call still unanswered by then reads as an error reply, which the callers see.
    const bool answered = QTest::qWaitFor(
        [&] {
            return std::all_of(pending.cbegin(), pending.cend(), [](const QDBusPendingCall& call) { return call.isFinished(); });
        },
        timeoutMs);
    QList<QDBusMessage> replies;
    replies.reserve(pending.size());
    for (const QDBusPendingCall& call : pending)
        replies.append(answered || call.isFinished() ? call.reply()
                                         : QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
                                                                     QStringLiteral("no answer")));
    return replies;
}

QList<AccessibleTree::Control> AccessibleTree::childrenOf(const QList<Control>& parents)
{
    QList<QDBusMessage> asks;
    for (const Control& parent : parents)
        asks.append(QDBusMessage::createMethodCall(parent.service, parent.path, kAccessible, QStringLiteral("GetChildren")));
    QList<Control> found;
    for (const QDBusMessage& reply : callAll(asks))
        for (const auto& [service, path] : references(reply))
            found.append(Control{service, path, {}, {}});
    return found;
}

void AccessibleTree::visitShowing(const std::function<bool(Control&)>& visit)
{
    const Control registry{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root"), {}, {}};
    // Breadth first, a level at a time: each level's calls go out together.
    QList<Control> level = childrenOf(childrenOf({registry}));
    int visited = 0;
    while (!level.isEmpty() && visited < kNodeLimit) {
        if (level.size() > kNodeLimit - visited)
            level.resize(kNodeLimit - visited);
        visited += int(level.size());
        QList<QDBusMessage> asks;
        for (const Control& control : level)
            asks.append(QDBusMessage::createMethodCall(control.service, control.path, kAccessible, QStringLiteral("GetState")));
        const QList<QDBusMessage> states = callAll(asks);
        QList<Control> showing;
        for (qsizetype i = 0; i < level.size(); ++i)
            if (holds(states.at(i), int(State::showing)).value_or(false))
                showing.append(level.at(i));
        // The role, name and children of each showing control.
        asks.clear();
        for (const Control& control : showing) {
            asks.append(QDBusMessage::createMethodCall(control.service, control.path, kAccessible, QStringLiteral("GetRoleName")));
            QDBusMessage name = QDBusMessage::createMethodCall(control.service, control.path,
                                                               QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            name.setArguments({kAccessible, QStringLiteral("Name")});
            asks.append(name);
            asks.append(QDBusMessage::createMethodCall(control.service, control.path, kAccessible, QStringLiteral("GetChildren")));
        }
        const QList<QDBusMessage> answers = callAll(asks);
        QList<Control> next;
        for (qsizetype i = 0; i < showing.size(); ++i) {
            Control control = showing.at(i);
            control.role = answers.at(3 * i).arguments().value(0).toString();
            const QDBusMessage& name = answers.at(3 * i + 1);
            if (name.type() == QDBusMessage::ReplyMessage && !name.arguments().isEmpty())
                control.name = name.arguments().constFirst().value<QDBusVariant>().variant().toString();
            if (!visit(control))
                return;
            for (const auto& [service, path] : references(answers.at(3 * i + 2)))
                next.append(Control{service, path, {}, {}});
        }
        level = std::move(next);
    }
}

std::optional<AccessibleTree::Control> AccessibleTree::find(const QString& role, const QString& name, bool contains)
{
    std::optional<Control> found;
    const QStringList roles = role.split(QLatin1Char('|'));
    visitShowing([&](Control& control) {
        if (roles.contains(control.role) && (contains ? control.name.contains(name) : control.name == name))
            found = control;
        return !found;
    });
    return found;
}

std::optional<AccessibleTree::Control> AccessibleTree::waitFor(const QString& role, const QString& name, bool contains,
                                                               int timeoutMs)
{
    std::optional<Control> found;
    if (!QTest::qWaitFor([&] { return (found = find(role, name, contains)).has_value(); }, timeoutMs))
        return std::nullopt;
    return found;
}

QStringList AccessibleTree::labels()
{
    QStringList texts;
    visitShowing([&](Control& control) {
        static const QStringList shown{QStringLiteral("label"), QStringLiteral("push button"), QStringLiteral("page tab"),
                                       QStringLiteral("list item"), QStringLiteral("check box"), QStringLiteral("text")};
        if (shown.contains(control.role) && !control.name.isEmpty())
            texts.append(control.role == QStringLiteral("label") ? control.name : control.role + QStringLiteral(": ") + control.name);
        return true;
    });
    return texts;
}

bool AccessibleTree::press(const Control& control)
{
    const QDBusMessage reply = call(control, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {0});
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool AccessibleTree::focus(const Control& control)
{
    const QDBusMessage reply = call(control, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GrabFocus"));
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

std::optional<QRect> AccessibleTree::extents(const Control& control)
{
    return extentsIn(
        call(control, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"), {QVariant::fromValue(uint(0))}));
}

std::optional<QRect> AccessibleTree::extentsIn(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QDBusArgument argument = reply.arguments().constFirst().value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    argument.beginStructure();
    argument >> x >> y >> width >> height;
    argument.endStructure();
    return QRect(x, y, width, height);
}

std::optional<QString> AccessibleTree::text(const Control& control)
{
    const QDBusMessage reply = call(control, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().toString();
}

std::optional<bool> AccessibleTree::has(const Control& control, State state)
{
    return holds(call(control, kAccessible, QStringLiteral("GetState")), int(state));
}

} // namespace vl::test
