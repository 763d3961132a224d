// The one rule that decides the desktop session from the environment and Qt's platform.
#include "platform/desktop_session.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace vl::platform {
namespace {

struct SessionCase {
    const char* name;
    QStringList variables;
    const char* qtPlatform;
    DesktopSession expected;
};

class DesktopSessionTest : public ::testing::TestWithParam<SessionCase> {};

TEST_P(DesktopSessionTest, FollowsTheSessionVariablesAndQtsPlatform)
{
    QProcessEnvironment environment;
    for (const QString& variable : GetParam().variables)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    EXPECT_EQ(desktopSession(environment, QString::fromLatin1(GetParam().qtPlatform)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, DesktopSessionTest,
    ::testing::Values(
        SessionCase{"x11", {"XDG_SESSION_TYPE=x11", "DISPLAY=:0"}, "xcb", DesktopSession::x11},
        SessionCase{"bareDisplay", {"DISPLAY=:99"}, "xcb", DesktopSession::x11},
        SessionCase{"ttySessionWithDisplay", {"XDG_SESSION_TYPE=tty", "DISPLAY=:99"}, "xcb", DesktopSession::x11},
        // XWayland gives X clients a DISPLAY; they would see only the other X clients.
        SessionCase{"xwayland", {"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0"}, "xcb", DesktopSession::wayland},
        SessionCase{"waylandType", {"XDG_SESSION_TYPE=wayland", "DISPLAY=:0"}, "xcb", DesktopSession::wayland},
        SessionCase{"waylandDisplayBesideX11Type",
                    {"XDG_SESSION_TYPE=x11", "WAYLAND_DISPLAY=wayland-0", "DISPLAY=:1"}, "xcb",
                    DesktopSession::wayland},
        SessionCase{"wayland", {"XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-0"}, "wayland",
                    DesktopSession::wayland},
        SessionCase{"displayButOffscreen", {"XDG_SESSION_TYPE=x11", "DISPLAY=:0"}, "offscreen",
                    DesktopSession::none},
        SessionCase{"x11TypeNoDisplay", {"XDG_SESSION_TYPE=x11"}, "xcb", DesktopSession::none},
        SessionCase{"ttyNoDisplay", {"XDG_SESSION_TYPE=tty"}, "offscreen", DesktopSession::none},
        SessionCase{"emptyDisplay", {"DISPLAY=", "WAYLAND_DISPLAY="}, "xcb", DesktopSession::none},
        SessionCase{"nothing", {}, "offscreen", DesktopSession::none}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vl::platform
