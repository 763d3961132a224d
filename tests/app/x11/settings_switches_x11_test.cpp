// Every switch of every settings page in the real executable, clicked twice with the pointer while
// the desktop's accessibility switch is on (as the shortcut coach's set-up leaves it): every
// capability on, the settings window opened with Ctrl+, from the panel, each sidebar entry clicked
// in turn, and each enabled check box of the page it shows clicked, then clicked again. The
// program's controls are found through its accessibility bus (AT-SPI over D-Bus), as a screen
// reader finds them; the program must live through it all, and each switch must show the state a
// click gave it.
#include "app/x11/accessible_tree.h"
#include "app/x11/desktop_test.h"
#include "app/x11/desktop_tools.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace vl::test {
namespace {

const QString kSwitchesAccessible = QStringLiteral("org.a11y.atspi.Accessible");
// AT-SPI's state bits.
constexpr int kSwitchesChecked = 4;
constexpr int kSwitchesEnabled = 8;
constexpr int kSwitchesSelectable = 22;
constexpr int kSwitchesSelected = 23;
constexpr int kSwitchesShowing = 25;
constexpr int kSwitchesNodeLimit = 8000;

struct SwitchesControl {
    QString service;
    QString path;
    QString role;
    QString name;
    QRect frame;
    QList<uint> state;

    bool has(int bit) const { return state.size() > bit / 32 && (state.at(bit / 32) & (1u << (bit % 32))) != 0; }
};

class SettingsSwitchesX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(startBusWithAccessibility());
        QDir().mkpath(home.filePath(QStringLiteral("Pictures/Screenshots")));
        QStringList every;
        for (const char* name : {"quickSearch", "clipboardHistory", "dictation", "windowManagement", "keyboardShortcutter",
                                 "screenshotTools", "snippets", "timer", "emojiPicker", "translation", "keystrokes"})
            every << QString::fromLatin1(name);
        writeSettings(every);
    }

    // The replies to the calls, sent together (the program answers them in turn: a walk waits a
    // round trip a level, not one a call). A call the program leaves unanswered (no reply, or the
    // bus's time-out) is a failure of the test: a control behind it would go unseen. An error
    // reply of the program itself (an object gone since it was listed) is a reply.
    QList<QDBusMessage> callAll(const QList<QDBusMessage>& messages)
    {
        // A loaded two-core machine answers a level of a few hundred calls within seconds.
        const int timeoutMs = 30000 + 50 * int(messages.size());
        QDBusConnection& connection = m_tree.bus();
        QList<QDBusPendingCall> pending;
        for (const QDBusMessage& message : messages)
            pending.append(connection.asyncCall(message, timeoutMs));
        const bool answered = QTest::qWaitFor(
            [&] { return std::all_of(pending.cbegin(), pending.cend(), [](const QDBusPendingCall& call) { return call.isFinished(); }); },
            timeoutMs + 5000);
        QList<QDBusMessage> replies;
        int unanswered = 0;
        for (qsizetype i = 0; i < pending.size(); ++i) {
            const QDBusPendingCall& call = pending.at(i);
            const QDBusMessage reply = call.isFinished()
                                           ? call.reply()
                                           : QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
                                                                       QStringLiteral("no answer"));
            if (reply.type() == QDBusMessage::ErrorMessage &&
                (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply") ||
                 reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.Timeout"))) {
                if (unanswered++ == 0)
                    ADD_FAILURE() << "the program left " << messages.at(i).member().toStdString() << " on "
                                  << messages.at(i).path().toStdString() << " unanswered" << (answered ? "" : " (deadline)");
            }
            replies.append(reply);
        }
        m_unanswered += unanswered;
        return replies;
    }

    static QDBusMessage ask(const SwitchesControl& control, const QString& interface, const QString& method,
                            const QList<QVariant>& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(control.service, control.path, interface, method);
        message.setArguments(arguments);
        return message;
    }

    // Every showing control of the program's windows, breadth first, with its role, name, state and
    // place on the screen.
    std::vector<SwitchesControl> showing()
    {
        const SwitchesControl registry{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root"),
                                       {}, {}, {}, {}};
        const auto childrenOf = [&](const std::vector<SwitchesControl>& parents) {
            QList<QDBusMessage> asks;
            for (const SwitchesControl& parent : parents)
                asks.append(ask(parent, kSwitchesAccessible, QStringLiteral("GetChildren")));
            std::vector<SwitchesControl> found;
            for (const QDBusMessage& reply : callAll(asks))
                for (const auto& [service, path] : AccessibleTree::references(reply))
                    found.push_back(SwitchesControl{service, path, {}, {}, {}, {}});
            return found;
        };
        std::vector<SwitchesControl> result;
        std::vector<SwitchesControl> level = childrenOf(childrenOf({registry}));
        int visited = 0;
        while (!level.empty() && visited < kSwitchesNodeLimit) {
            visited += int(level.size());
            QList<QDBusMessage> asks;
            for (const SwitchesControl& control : level) {
                asks.append(ask(control, kSwitchesAccessible, QStringLiteral("GetState")));
                asks.append(ask(control, kSwitchesAccessible, QStringLiteral("GetRoleName")));
                asks.append(ask(control, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                {kSwitchesAccessible, QStringLiteral("Name")}));
                asks.append(ask(control, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"),
                                {QVariant::fromValue(uint(0))}));
            }
            const QList<QDBusMessage> answers = callAll(asks);
            std::vector<SwitchesControl> shown;
            for (size_t i = 0; i < level.size(); ++i) {
                SwitchesControl control = level[i];
                const QDBusMessage& state = answers.at(qsizetype(4 * i));
                if (state.type() != QDBusMessage::ReplyMessage || state.arguments().isEmpty())
                    continue;
                control.state = qdbus_cast<QList<uint>>(state.arguments().constFirst());
                if (!control.has(kSwitchesShowing))
                    continue;
                control.role = answers.at(qsizetype(4 * i + 1)).arguments().value(0).toString();
                const QDBusMessage& name = answers.at(qsizetype(4 * i + 2));
                if (name.type() == QDBusMessage::ReplyMessage && !name.arguments().isEmpty())
                    control.name = name.arguments().constFirst().value<QDBusVariant>().variant().toString();
                control.frame = AccessibleTree::extentsIn(answers.at(qsizetype(4 * i + 3))).value_or(QRect());
                shown.push_back(control);
                result.push_back(control);
            }
            level = childrenOf(shown);
        }
        return result;
    }

    std::vector<SwitchesControl> matching(const std::function<bool(const SwitchesControl&)>& wanted)
    {
        std::vector<SwitchesControl> found;
        for (const SwitchesControl& control : showing())
            if (wanted(control))
                found.push_back(control);
        return found;
    }

    // The sidebar's entries: the selectable buttons of the window's leading column.
    std::vector<SwitchesControl> sidebarEntries()
    {
        const std::vector<SwitchesControl> entries = matching([&](const SwitchesControl& control) {
            return control.role == QStringLiteral("push button") && control.has(kSwitchesSelectable) &&
                   !control.name.isEmpty() && m_window.contains(control.frame.center());
        });
        for (const SwitchesControl& entry : entries)
            m_sidebarRight = std::max(m_sidebarRight, entry.frame.right());
        return entries;
    }

    // The page's check boxes (switches and boxes alike), in the order the tree lists them.
    std::vector<SwitchesControl> pageSwitches()
    {
        return matching([&](const SwitchesControl& control) {
            return control.role == QStringLiteral("check box") && control.frame.center().x() > m_sidebarRight &&
                   control.frame.center().x() < m_window.right();
        });
    }

    static QString describe(const std::vector<SwitchesControl>& controls)
    {
        QStringList parts;
        for (const SwitchesControl& control : controls)
            parts << QStringLiteral("\"%1\" at %2,%3 %4x%5")
                         .arg(control.name)
                         .arg(control.frame.x())
                         .arg(control.frame.y())
                         .arg(control.frame.width())
                         .arg(control.frame.height());
        return parts.join(QStringLiteral(", "));
    }

    bool click(const QPoint& at)
    {
        return xdotoolOutput({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                              QStringLiteral("click"), QStringLiteral("1")})
            .has_value();
    }

    // The page's area, right of the sidebar.
    QRect pageArea() const
    {
        // The window as the window manager has it now, on the screen: the frame it showed with may
        // still have been the one asked for (reaching below the screen), before it was placed.
        const QRect window = windowGeometry(m_windowId).value_or(m_window) & QGuiApplication::primaryScreen()->geometry();
        return QRect(QPoint(m_sidebarRight + 1, window.y()), window.bottomRight() - QPoint(0, 10));
    }

    // The `ordinal`-th check box named `name` on the page, scrolled into the page's area.
    std::optional<SwitchesControl> switchInView(const QString& name, int ordinal)
    {
        for (int step = 0; step < 60; ++step) {
            int seen = 0;
            std::optional<SwitchesControl> found;
            for (const SwitchesControl& control : pageSwitches())
                if (control.name == name && seen++ == ordinal)
                    found = control;
            if (!found)
                return std::nullopt;
            if (pageArea().contains(found->frame))
                return found;
            // The wheel over the page, towards the switch; read again once the page has moved: a
            // frame read before a loaded program took the wheel would be clicked where the switch
            // no longer is.
            const QPoint over = pageArea().center();
            const bool below = found->frame.top() > pageArea().bottom() - found->frame.height();
            xdotoolOutput({QStringLiteral("mousemove"), QString::number(over.x()), QString::number(over.y()),
                           QStringLiteral("click"), below ? QStringLiteral("5") : QStringLiteral("4")});
            const QRect before = found->frame;
            const bool moved = QTest::qWaitFor(
                [&] {
                    int seen = 0;
                    for (const SwitchesControl& control : pageSwitches())
                        if (control.name == name && seen++ == ordinal)
                            return control.frame != before;
                    return true;
                },
                kTimeoutMs);
            if (!moved) {
                ADD_FAILURE() << "the wheel did not move the page towards \"" << name.toStdString() << "\"";
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    QRect m_window;
    qulonglong m_windowId = 0;
    int m_sidebarRight = 0;
    int m_unanswered = 0;
    AccessibleTree m_tree{environment, QStringLiteral("settings-switches")};
};

} // namespace

TEST_F(SettingsSwitchesX11Test, EverySwitchOfEveryPageTakesTwoClicks)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_TRUE(openPanel()) << errors();
    const auto shown = openSettingsFromThePanel();
    ASSERT_TRUE(shown) << "the settings window never had the keyboard and the screen" << errors();
    m_window = shown->second;
    m_windowId = shown->first;

    std::vector<SwitchesControl> entries;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (entries = sidebarEntries()).size() >= 10; }, kTimeoutMs))
        << "the sidebar lists " << entries.size() << " entries" << errors();
    QStringList pages;
    for (const SwitchesControl& entry : entries)
        pages << entry.name;

    int clicked = 0;
    QStringList clickedNames;
    for (const QString& page : std::as_const(pages)) {
        std::optional<SwitchesControl> entry;
        for (const SwitchesControl& control : sidebarEntries())
            if (control.name == page)
                entry = control;
        ASSERT_TRUE(entry) << "the sidebar no longer lists " << page.toStdString() << errors();
        ASSERT_TRUE(click(entry->frame.center()));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (const SwitchesControl& control : sidebarEntries())
                    if (control.name == page)
                        return control.has(kSwitchesSelected);
                return false;
            },
            kTimeoutMs))
            << page.toStdString() << " never became the selected page" << errors();

        // Each switch once by its name and place among those of the same name: the page's check
        // boxes as its widgets publish them, every one of which is clicked twice.
        const auto enabledSwitches = [&] {
            std::vector<std::pair<QString, int>> found;
            QStringList names;
            QStringList disabled;
            for (const SwitchesControl& control : pageSwitches()) {
                // Its place among the page's check boxes of that name, as switchInView counts.
                const int ordinal = int(names.count(control.name));
                names << control.name;
                if (control.has(kSwitchesEnabled))
                    found.emplace_back(control.name, ordinal);
                else
                    disabled << control.name;
            }
            if (!disabled.isEmpty())
                std::fprintf(stderr, "%s: not enabled, not clicked: %s\n", qPrintable(page),
                             qPrintable(disabled.join(QStringLiteral(", "))));
            return found;
        };
        const std::vector<std::pair<QString, int>> switches = enabledSwitches();
        std::map<std::pair<QString, int>, int> clicksOf;
        for (const auto& [name, ordinal] : switches) {
            for (int time = 0; time < 2; ++time) {
                const auto control = switchInView(name, ordinal);
                if (!control)
                    saveScreenArea(m_window, QStringLiteral("settings_switches_failed"));
                ASSERT_TRUE(control) << page.toStdString() << ": the switch \"" << name.toStdString()
                                     << "\" went away before click " << time + 1 << "; the page shows "
                                     << describe(pageSwitches()).toStdString() << errors();
                const bool before = control->has(kSwitchesChecked);
                ASSERT_TRUE(click(control->frame.center()));
                std::optional<SwitchesControl> after;
                const bool changed = QTest::qWaitFor(
                    [&] {
                        if (application.state() != QProcess::Running)
                            return true;
                        after = switchInView(name, ordinal);
                        return after && after->has(kSwitchesChecked) != before;
                    },
                    kTimeoutMs);
                if (!changed)
                    saveScreenArea(m_window, QStringLiteral("settings_switches_unchanged"));
                ASSERT_TRUE(changed) << page.toStdString() << ": \"" << name.toStdString() << "\" did not change at click "
                                     << time + 1 << "; clicked at " << control->frame.center().x() << ","
                                     << control->frame.center().y() << " in its frame "
                                     << describe({*control}).toStdString() << ", now "
                                     << (after ? describe({*after}).toStdString() : std::string("gone")) << errors();
                ASSERT_EQ(application.state(), QProcess::Running)
                    << page.toStdString() << ": the program died at click " << time + 1 << " on \""
                    << name.toStdString() << "\"" << errors();
                ++clicksOf[{name, ordinal}];
            }
            ++clicked;
            clickedNames << page + QStringLiteral(": ") + name;
        }
        // Every switch the page has now (none appeared that went unclicked) took its two clicks.
        EXPECT_EQ(clicksOf.size(), switches.size()) << page.toStdString();
        QStringList skipped;
        for (const auto& known : enabledSwitches()) {
            const auto clicks = clicksOf.find(known);
            if (clicks == clicksOf.end() || clicks->second != 2)
                skipped << known.first;
        }
        EXPECT_TRUE(skipped.isEmpty()) << page.toStdString() << ": switches not clicked twice: "
                                       << skipped.join(QStringLiteral(", ")).toStdString();
        std::fprintf(stderr, "%s: %zu switches, each clicked twice\n", qPrintable(page), switches.size());
        saveScreenArea(m_window, QStringLiteral("settings_switches_") + QString(page).remove(u' '));
    }
    EXPECT_TRUE(clickedNames.contains(QStringLiteral("ScreenGrabs: Copy new screenshots to the clipboard")))
        << clickedNames.join(QStringLiteral(", ")).toStdString();
    EXPECT_GE(clicked, 10) << clickedNames.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(m_unanswered, 0) << "accessibility calls the program left unanswered";
    EXPECT_EQ(application.state(), QProcess::Running) << errors();
}

} // namespace vl::test
