#include "core/capability_catalog.h"
#include "core/permission_model.h"

#include <gtest/gtest.h>

using namespace vl::core;

namespace {

using P = MacPermission;
using AuthState = PermissionAuthorizationState;
using Action = PermissionRecoveryAction;
using Presentation = PermissionRecoveryPresentation;
using Row = PermissionSettingsRowAction;

const QString ellipsis = QStringLiteral("\u2026");

} // namespace

TEST(MacPermissionModelTest, TitlesAnchorsAndPresentationPerPermission)
{
    struct Case {
        P permission;
        const char* title;
        const char* url;
        bool drag;
    };
    const Case cases[] = {
        {P::accessibility, "Accessibility",
         "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility", true},
        {P::inputMonitoring, "Key and Pointer Reading",
         "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent", true},
        {P::microphone, "Microphone", "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone",
         false},
        {P::speechRecognition, "Speech Recognition",
         "x-apple.systempreferences:com.apple.preference.security?Privacy_SpeechRecognition", false},
        {P::screenRecording, "Screen Recording",
         "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(title(c.permission), QString::fromUtf8(c.title));
        const QUrl url = SystemSettingsPage::privacy(c.permission).url();
        EXPECT_TRUE(url.isValid());
        EXPECT_EQ(url.toString(), QString::fromUtf8(c.url));
        EXPECT_EQ(usesApplicationDrag(c.permission), c.drag);
        EXPECT_EQ(recoveryPresentation(c.permission, Action::openSystemSettings),
                  c.drag ? Presentation::applicationDrag : Presentation::enableSwitch);
        EXPECT_EQ(recoveryPresentation(c.permission, Action::request), Presentation::nativePrompt);
        EXPECT_EQ(recoveryPresentation(c.permission, Action::none), Presentation::none);
    }
    EXPECT_EQ(PermissionSettingsPresentation::permissions(), vl::support::allCases<MacPermission>());
}

TEST(MacPermissionModelTest, ListTextKeepsTheGivenOrderWithASerialComma)
{
    struct Case {
        std::vector<P> permissions;
        const char* text;
    };
    const Case cases[] = {
        {{}, ""},
        {{P::microphone}, "Microphone"},
        {{P::screenRecording, P::accessibility}, "Screen Recording and Accessibility"},
        {{P::accessibility, P::inputMonitoring, P::microphone}, "Accessibility, Key and Pointer Reading, and Microphone"},
        {{P::screenRecording, P::speechRecognition, P::microphone, P::accessibility},
         "Screen Recording, Speech Recognition, Microphone, and Accessibility"},
        {{P::microphone, P::microphone}, "Microphone and Microphone"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listText(c.permissions), QString::fromUtf8(c.text));
}

TEST(SystemSettingsPageTest, DeepLinksOfTheOtherPages)
{
    struct Case {
        SystemSettingsPage page;
        const char* url;
    };
    const Case cases[] = {
        {SystemSettingsPage::filesAndFolders(),
         "x-apple.systempreferences:com.apple.preference.security?Privacy_FilesAndFolders"},
        {SystemSettingsPage::keyboardShortcuts(), "x-apple.systempreferences:com.apple.Keyboard-Settings.extension?Shortcuts"},
        {SystemSettingsPage::languageAndRegion(), "x-apple.systempreferences:com.apple.Localization-Settings.extension"},
        {SystemSettingsPage::appleAccount(), "x-apple.systempreferences:com.apple.systempreferences.AppleIDSettings"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.page.url().isValid());
        EXPECT_EQ(c.page.url().toString(), QString::fromUtf8(c.url));
        EXPECT_EQ(c.page.url().scheme(), QStringLiteral("x-apple.systempreferences"));
        EXPECT_EQ(c.page.permission(), std::nullopt);
    }
    EXPECT_FALSE(SystemSettingsPage::languageAndRegion().url().hasQuery());
}

TEST(SystemSettingsPageTest, EqualityComparesCaseAndPermission)
{
    EXPECT_EQ(SystemSettingsPage::privacy(P::microphone), SystemSettingsPage::privacy(P::microphone));
    EXPECT_NE(SystemSettingsPage::privacy(P::microphone), SystemSettingsPage::privacy(P::screenRecording));
    EXPECT_NE(SystemSettingsPage::privacy(P::accessibility), SystemSettingsPage::filesAndFolders());
    EXPECT_EQ(SystemSettingsPage::appleAccount(), SystemSettingsPage::appleAccount());
    EXPECT_EQ(SystemSettingsPage::privacy(P::microphone).permission(), P::microphone);
}

TEST(PermissionAuthorizationStateTest, RawValuesAreDisplayTextsMatchedExactly)
{
    const std::pair<AuthState, const char*> cases[] = {
        {AuthState::notDetermined, "Not Requested"}, {AuthState::required, "Required"}, {AuthState::denied, "Denied"},
        {AuthState::restricted, "Restricted"},       {AuthState::granted, "Granted"},
    };
    for (const auto& [state, text] : cases) {
        EXPECT_EQ(toString(state), QString::fromUtf8(text));
        EXPECT_EQ(permissionAuthorizationStateFromString(QString::fromUtf8(text)), state);
        EXPECT_EQ(isGranted(state), state == AuthState::granted);
    }
    EXPECT_EQ(permissionAuthorizationStateFromString(u"granted"), std::nullopt);
    EXPECT_EQ(permissionAuthorizationStateFromString(u"notDetermined"), std::nullopt);
    EXPECT_EQ(permissionAuthorizationStateFromString(u"Not Requested "), std::nullopt);
}

TEST(PermissionRecoveryTest, ActionAndSettingsRowForEachPermissionAndState)
{
    struct Case {
        P permission;
        AuthState state;
        Action action;
        Row row;
    };
    const Case cases[] = {
        {P::microphone, AuthState::notDetermined, Action::request, Row::requestAccess},
        {P::speechRecognition, AuthState::notDetermined, Action::request, Row::requestAccess},
        {P::microphone, AuthState::denied, Action::openSystemSettings, Row::recoverInSystemSettings},
        {P::speechRecognition, AuthState::required, Action::openSystemSettings, Row::recoverInSystemSettings},
        {P::accessibility, AuthState::notDetermined, Action::openSystemSettings, Row::recoverInSystemSettings},
        {P::inputMonitoring, AuthState::notDetermined, Action::openSystemSettings, Row::recoverInSystemSettings},
        {P::screenRecording, AuthState::notDetermined, Action::openSystemSettings, Row::recoverInSystemSettings},
        {P::screenRecording, AuthState::restricted, Action::openSystemSettings, Row::recoverInSystemSettings},
        {P::accessibility, AuthState::granted, Action::none, Row::granted},
        {P::microphone, AuthState::granted, Action::none, Row::granted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(toString(c.permission) + QStringLiteral(" ") + toString(c.state)).toStdString());
        EXPECT_EQ(recoveryAction(c.permission, c.state), c.action);
        EXPECT_EQ(PermissionSettingsPresentation::rowAction(c.permission, c.state, false), c.row);
        // A pending relaunch wins over every state.
        EXPECT_EQ(PermissionSettingsPresentation::rowAction(c.permission, c.state, true), Row::restartVellumet);
    }
}

TEST(PermissionRecoveryTest, RowButtons)
{
    using B = PermissionRowButton;
    const auto button = PermissionSettingsPresentation::rowButton;
    EXPECT_EQ(button(P::speechRecognition, Row::recoverInSystemSettings),
              (B{QStringLiteral("Allow") + ellipsis, QStringLiteral("Allow Speech Recognition"),
                 QStringLiteral("Opens Settings for Speech Recognition.")}));
    EXPECT_EQ(button(P::microphone, Row::requestAccess),
              (B{QStringLiteral("Allow") + ellipsis, QStringLiteral("Allow Microphone"), std::nullopt}));
    EXPECT_EQ(button(P::screenRecording, Row::restartVellumet),
              (B{QStringLiteral("Restart"), QStringLiteral("Restart Vellumet"), std::nullopt}));
    EXPECT_EQ(button(P::accessibility, Row::granted), std::nullopt);
    // One ellipsis character, not three full stops, and no space before it.
    EXPECT_EQ(button(P::accessibility, Row::requestAccess)->title.size(), 6);
    // Equality covers the hint.
    EXPECT_NE(button(P::microphone, Row::requestAccess), button(P::microphone, Row::recoverInSystemSettings));
}

namespace {

CapabilityDescriptor needing(Capability capability, std::set<MacPermission> permissions)
{
    CapabilityDescriptor descriptor;
    descriptor.capability = capability;
    descriptor.title = toString(capability);
    descriptor.systemImage = QStringLiteral("circle");
    descriptor.requiredPermissions = std::move(permissions);
    return descriptor;
}

std::set<MacPermission> nothingLeftOut(Capability)
{
    return {};
}

class PermissionReadinessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CapabilityCatalog::resetForTesting();
        CapabilityCatalog::registerDescriptors({
            needing(Capability::quickSearch, {}),
            needing(Capability::screenshotTools, {P::screenRecording, P::accessibility}),
            needing(Capability::dictation, {P::speechRecognition, P::microphone, P::accessibility}),
            needing(Capability::keyboardShortcutter, {P::inputMonitoring, P::accessibility}),
        });
    }
    void TearDown() override { CapabilityCatalog::resetForTesting(); }

    static PermissionReadinessSnapshot snapshot(std::set<Capability> enabled, std::map<P, AuthState> states,
                                                std::set<P> relaunch = {})
    {
        return PermissionReadinessSnapshot(enabled, std::move(states), std::move(relaunch), nothingLeftOut);
    }
};

} // namespace

TEST_F(PermissionReadinessTest, RequiredPermissionsAreTheCatalogueUnionLessWhatEachCapabilityLeavesOut)
{
    const std::set<Capability> enabled{Capability::dictation, Capability::screenshotTools};
    const auto leaveOut = [](Capability c) {
        return c == Capability::dictation ? std::set<MacPermission>{P::speechRecognition}
                                          : std::set<MacPermission>{};
    };
    const std::vector<P> expected{P::accessibility, P::microphone, P::screenRecording};
    EXPECT_EQ(PermissionSetupPlan::requiredPermissions(enabled, leaveOut), expected);
    EXPECT_EQ(PermissionReadinessSnapshot(enabled, {}, {}, leaveOut).requiredPermissions, expected);
    EXPECT_EQ(PermissionSetupPlan::requiredPermissions({}, nothingLeftOut), std::vector<P>{});
}

TEST_F(PermissionReadinessTest, MissingStatesCountAsRequired)
{
    const auto s = snapshot({Capability::dictation}, {});
    EXPECT_EQ(s.requiredPermissions, (std::vector<P>{P::accessibility, P::microphone, P::speechRecognition}));
    EXPECT_EQ(s.outstandingPermissions(), s.requiredPermissions);
    EXPECT_EQ(s.firstOutstandingPermission(), P::accessibility);
    EXPECT_EQ(s.outstandingCount(), 3);
    EXPECT_EQ(s.readyCount(), 0);
    EXPECT_FALSE(s.isReady());
    for (P p : vl::support::allCases<MacPermission>())
        EXPECT_EQ(s.state(p), AuthState::required);
}

TEST_F(PermissionReadinessTest, OutstandingFollowsStatesAndRelaunchOfRequiredPermissionsOnly)
{
    const auto s = snapshot({Capability::dictation, Capability::screenshotTools},
                            {{P::accessibility, AuthState::granted},
                             {P::microphone, AuthState::granted},
                             {P::speechRecognition, AuthState::denied},
                             {P::screenRecording, AuthState::granted},
                             {P::inputMonitoring, AuthState::denied}},
                            {P::microphone, P::inputMonitoring});
    // Input monitoring is denied and waits for a relaunch, but nothing enabled needs it.
    EXPECT_EQ(s.outstandingPermissions(), (std::vector<P>{P::microphone, P::speechRecognition}));
    EXPECT_EQ(s.firstOutstandingPermission(), P::microphone);
    EXPECT_EQ(s.outstandingCount(), 2);
    EXPECT_EQ(s.readyCount(), 2);
    EXPECT_FALSE(s.isReady());
    EXPECT_TRUE(s.needsRelaunch(P::inputMonitoring));
    EXPECT_FALSE(s.needsRelaunch(P::accessibility));
    EXPECT_EQ(s.state(P::speechRecognition), AuthState::denied);
}

TEST_F(PermissionReadinessTest, ReadyWhenEverythingRequiredIsGranted)
{
    const auto all = snapshot({Capability::keyboardShortcutter},
                              {{P::accessibility, AuthState::granted}, {P::inputMonitoring, AuthState::granted}});
    EXPECT_TRUE(all.isReady());
    EXPECT_EQ(all.readyCount(), 2);
    EXPECT_EQ(all.firstOutstandingPermission(), std::nullopt);

    const auto none = snapshot({}, {{P::accessibility, AuthState::denied}}, {P::accessibility});
    EXPECT_TRUE(none.isReady());
    EXPECT_EQ(none.outstandingCount(), 0);
    EXPECT_EQ(none.readyCount(), 0);
    EXPECT_EQ(none.firstOutstandingPermission(), std::nullopt);

    // A capability that needs nothing adds nothing.
    EXPECT_TRUE(snapshot({Capability::quickSearch}, {}).isReady());
}

TEST_F(PermissionReadinessTest, EqualityComparesAllThreeFields)
{
    const auto base = snapshot({Capability::dictation}, {{P::microphone, AuthState::granted}});
    EXPECT_EQ(base, snapshot({Capability::dictation}, {{P::microphone, AuthState::granted}}));
    EXPECT_NE(base, snapshot({Capability::screenshotTools}, {{P::microphone, AuthState::granted}}));
    EXPECT_NE(base, snapshot({Capability::dictation}, {{P::microphone, AuthState::denied}}));
    EXPECT_NE(base, snapshot({Capability::dictation}, {{P::microphone, AuthState::granted}}, {P::microphone}));
}

TEST_F(PermissionReadinessTest, UnregisteredCapabilityStopsTheProcess)
{
    EXPECT_DEATH(snapshot({Capability::timer}, {}), "");
}
