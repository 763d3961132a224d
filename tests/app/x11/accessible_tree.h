#pragma once

// A program's controls as a screen reader finds them: through the accessibility bus of a session
// (AT-SPI over D-Bus), walked breadth first over the controls that show. The program publishes
// its tree only with accessibility on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON for a Qt program).
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>

namespace vl::test {

class AccessibleTree {
public:
    // One accessible object of a program.
    struct Control {
        QString service;
        QString path;
        QString role;
        QString name;
    };

    // The accessibility bus of the session bus that `environment` names (DBUS_SESSION_BUS_ADDRESS,
    // read at each connection, so the environment may get its bus later); the environment is held,
    // not copied. `name` tells this tree's bus connections from those of other trees.
    AccessibleTree(const QProcessEnvironment& environment, QString name);
    ~AccessibleTree();
    AccessibleTree(const AccessibleTree&) = delete;
    AccessibleTree& operator=(const AccessibleTree&) = delete;

    // The first showing control, breadth first over the programs' windows, whose role and name
    // match (`role` may list roles split by "|"); the name test is exact unless `contains`.
    std::optional<Control> find(const QString& role, const QString& name, bool contains = false);
    // Waits until find() answers.
    std::optional<Control> waitFor(const QString& role, const QString& name, bool contains = false,
                                   int timeoutMs = 20000);
    // What shows: the names of its labels, and the roles and names of its buttons, tabs, list items,
    // check boxes and text fields, for a failure's message.
    QStringList labels();
    // The control's first action (a button's press, a check box's toggle).
    bool press(const Control& control);
    bool focus(const Control& control);
    std::optional<QRect> extents(const Control& control);
    // The text a field holds; none when it cannot be read.
    std::optional<QString> text(const Control& control);
    // Whether the control's state holds the AT-SPI state (`checked`, `focused`, ...); none when
    // the state cannot be read.
    enum class State { checked = 4, enabled = 8, focused = 12, showing = 25 };
    std::optional<bool> has(const Control& control, State state);

    // The connection to the accessibility bus, made again when it was lost.
    QDBusConnection& bus();
    // The (bus name, object path) pairs of an AT-SPI reply that lists objects (GetChildren).
    static QList<std::pair<QString, QString>> references(const QDBusMessage& reply);
    // The place on the screen of a GetExtents reply; none when it is no reply.
    static std::optional<QRect> extentsIn(const QDBusMessage& reply);

private:
    QDBusMessage call(const Control& control, const QString& interface, const QString& method,
                      const QList<QVariant>& arguments = {});
    // The replies to the calls, sent together; an error reply for each unanswered one.
    QList<QDBusMessage> callAll(const QList<QDBusMessage>& messages);
    // The children of every control of `parents`, in their order.
    QList<Control> childrenOf(const QList<Control>& parents);
    // Calls `visit` with each showing control (role and name read), breadth first from the windows,
    // until it answers false.
    void visitShowing(const std::function<bool(Control&)>& visit);

    const QProcessEnvironment& m_environment;
    QString m_name;
    std::optional<QDBusConnection> m_bus;
};

} // namespace vl::test
