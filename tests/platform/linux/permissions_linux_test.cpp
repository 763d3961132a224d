// The Linux permission system: the state and reason derived from what the desktop offers, the
// settings application it opens, and a real probe of the X server the tests run on.
#include "platform/permissions/linux/linux_permission_system.h"

#include "common/test_support.h"

#include <QGuiApplication>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using vl::platform::LinuxPermissionFacts;
using vl::platform::LinuxPermissionSystem;
using vl::platform::PrivacyAccess;
using vl::platform::PrivacyPermission;
using vl::platform::SettingsLaunch;
using vl::platform::SettingsOpening;
using vl::platform::SettingsPane;
using Session = LinuxPermissionFacts::Session;

namespace {

LinuxPermissionFacts fullDesktop()
{
    LinuxPermissionFacts facts;
    facts.session = Session::x11;
    facts.displayReachable = true;
    facts.hasXTest = true;
    facts.hasXRecord = true;
    facts.hasAccessibilityBus = true;
    facts.canCaptureScreen = true;
    facts.captureDevices = 1;
    facts.speechModel = QStringLiteral("/usr/share/pocketsphinx/model/en-us");
    return facts;
}

TEST(LinuxPermissionStatusTest, EachPermissionFollowsWhatTheDesktopOffers)
{
    using P = PrivacyPermission;
    using A = PrivacyAccess;
    const struct {
        const char* name;
        std::function<void(LinuxPermissionFacts&)> change;
        P permission;
        A access;
    } rows[] = {
        {"everything there", [](auto&) {}, P::accessibility, A::granted},
        {"no XTest", [](auto& f) { f.hasXTest = false; }, P::accessibility, A::restricted},
        {"no accessibility bus (can be started)", [](auto& f) { f.hasAccessibilityBus = false; }, P::accessibility, A::missing},
        {"no RECORD", [](auto& f) { f.hasXRecord = false; }, P::inputMonitoring, A::restricted},
        {"RECORD", [](auto&) {}, P::inputMonitoring, A::granted},
        {"no capture device (can be plugged in)", [](auto& f) { f.captureDevices = 0; }, P::microphone, A::missing},
        {"capture device", [](auto&) {}, P::microphone, A::granted},
        {"no speech model", [](auto& f) { f.speechModel.reset(); }, P::speechRecognition, A::restricted},
        {"speech model", [](auto&) {}, P::speechRecognition, A::granted},
        {"screen unreadable", [](auto& f) { f.canCaptureScreen = false; }, P::screenRecording, A::restricted},
        {"screen readable", [](auto&) {}, P::screenRecording, A::granted},
        {"wayland: desktop-wide", [](auto& f) { f.session = Session::wayland; }, P::screenRecording, A::restricted},
        {"wayland: input", [](auto& f) { f.session = Session::wayland; }, P::inputMonitoring, A::restricted},
        {"wayland: the microphone is not desktop-wide", [](auto& f) { f.session = Session::wayland; }, P::microphone, A::granted},
        {"no display", [](auto& f) { f.displayReachable = false; }, P::accessibility, A::restricted},
    };
    for (const auto& row : rows) {
        LinuxPermissionFacts facts = fullDesktop();
        row.change(facts);
        const auto status = vl::platform::linuxPermissionStatus(row.permission, facts);
        EXPECT_EQ(status.access, row.access) << row.name;
        // Every state but granted says why.
        EXPECT_EQ(status.reason.isEmpty(), row.access == A::granted) << row.name;
    }
    EXPECT_TRUE(vl::platform::linuxPermissionStatus(P::accessibility, LinuxPermissionFacts{.session = Session::wayland})
                    .reason.contains(QStringLiteral("Wayland")));
}

TEST(LinuxSettingsLaunchTest, PrefersTheSessionsOwnSettingsApplicationAndItsPanel)
{
    const auto installed = [](QStringList names) {
        return [names](const QString& name) { return names.contains(name) ? QStringLiteral("/usr/bin/") + name : QString(); };
    };
    const QStringList both{QStringLiteral("gnome-control-center"), QStringLiteral("systemsettings")};

    EXPECT_EQ(vl::platform::linuxSettingsLaunch(SettingsPane::microphone, QStringLiteral("KDE"), installed(both)),
              (SettingsLaunch{QStringLiteral("/usr/bin/systemsettings"), {QStringLiteral("kcm_pulseaudio")}}));
    EXPECT_EQ(vl::platform::linuxSettingsLaunch(SettingsPane::microphone, QStringLiteral("ubuntu:GNOME"), installed(both)),
              (SettingsLaunch{QStringLiteral("/usr/bin/gnome-control-center"), {QStringLiteral("sound")}}));
    // An unknown session takes whatever is installed; a pane it has no panel for opens its start.
    EXPECT_EQ(vl::platform::linuxSettingsLaunch(SettingsPane::inputMonitoring, QStringLiteral("XFCE"), installed(both)),
              (SettingsLaunch{QStringLiteral("/usr/bin/gnome-control-center"), {}}));
    EXPECT_EQ(vl::platform::linuxSettingsLaunch(SettingsPane::keyboardShortcuts, QString(),
                                                installed({QStringLiteral("xfce4-settings-manager")})),
              (SettingsLaunch{QStringLiteral("/usr/bin/xfce4-settings-manager"), {}}));
    EXPECT_FALSE(vl::platform::linuxSettingsLaunch(SettingsPane::microphone, QStringLiteral("GNOME"), installed({})));
}

TEST(LinuxPermissionSystemTest, OpensTheSettingsApplicationOrAsksForTheInstructions)
{
    QStringList started;
    bool starts = true;
    LinuxPermissionSystem system({
        .probe = [](PrivacyPermission) { return fullDesktop(); },
        .findExecutable = [](const QString& name) {
            return name == u"gnome-control-center" ? QStringLiteral("/usr/bin/gnome-control-center") : QString();
        },
        .startDetached = [&](const QString& program, const QStringList& arguments) {
            started << program + u' ' + arguments.join(u' ');
            return starts;
        },
        .currentDesktop = QStringLiteral("GNOME"),
    });
    EXPECT_EQ(system.openSettings(SettingsPane::keyboardShortcuts), SettingsOpening::opened);
    EXPECT_EQ(started, QStringList{QStringLiteral("/usr/bin/gnome-control-center keyboard")});
    starts = false;
    EXPECT_EQ(system.openSettings(SettingsPane::keyboardShortcuts), SettingsOpening::showInstructions);
    EXPECT_EQ(system.status(PrivacyPermission::screenRecording).access, PrivacyAccess::granted);
    EXPECT_TRUE(system.requestAccess(PrivacyPermission::microphone).isReady());
}

TEST(LinuxPermissionSystemTest, CountsTheCaptureDevicesOfTheAlsaTable)
{
    const QString table = QStringLiteral("00-00: ALC892 Analog : ALC892 Analog : playback 1 : capture 1\n"
                                         "00-01: ALC892 Digital : ALC892 Digital : playback 1\n"
                                         "01-00: USB Audio : USB Audio : capture 1\n");
    EXPECT_EQ(vl::platform::countCaptureDevices(table), 2);
    EXPECT_EQ(vl::platform::countCaptureDevices(QString()), 0);
}

TEST(LinuxPermissionSystemTest, TheSessionDecidesTheBackend)
{
    using vl::platform::DesktopSession;
    const auto system = vl::platform::makeDesktopPermissionSystem(DesktopSession::wayland, QProcessEnvironment());
    ASSERT_NE(system, nullptr);
    const auto status = system->status(PrivacyPermission::inputMonitoring);
    EXPECT_EQ(status.access, PrivacyAccess::restricted);
    EXPECT_TRUE(status.reason.contains(QStringLiteral("Wayland"))) << status.reason.toStdString();
    EXPECT_EQ(vl::platform::makeDesktopPermissionSystem(DesktopSession::none, QProcessEnvironment()), nullptr);
}

TEST(LinuxPermissionSystemTest, TheTestXServerOffersTypingListeningAndCapture)
{
    VL_REQUIRE_X11();
    LinuxPermissionSystem system;
    const LinuxPermissionFacts typing = system.probe(PrivacyPermission::inputMonitoring);
    EXPECT_EQ(typing.session, Session::x11);
    EXPECT_TRUE(typing.displayReachable);
    EXPECT_TRUE(typing.hasXTest);
    EXPECT_TRUE(typing.hasXRecord);
    EXPECT_EQ(system.status(PrivacyPermission::inputMonitoring).access, PrivacyAccess::granted);
    EXPECT_EQ(system.status(PrivacyPermission::screenRecording).access, PrivacyAccess::granted);
}

} // namespace
