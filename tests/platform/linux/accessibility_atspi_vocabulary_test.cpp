#include "platform/accessibility/accessibility_names.h"
#include "platform/accessibility/linux/atspi_secure_input_watcher.h"
#include "platform/accessibility/linux/atspi_vocabulary.h"

#include <atspi/atspi-constants.h>

#include "platform/input/secure_input_state.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

using vl::platform::AtspiSecureInputWatcher;
using vl::platform::SecureInputState;
using vl::platform::atspi::MappedRole;
using vl::platform::atspi::MenuShortcut;
using vl::platform::atspi::mappedActionName;
using vl::platform::atspi::mappedRole;
using vl::platform::atspi::parsedKeyBinding;
using vl::platform::atspi::splitTrailingShortcut;
namespace axRole = vl::platform::axRole;
namespace axSubrole = vl::platform::axSubrole;
namespace axAction = vl::platform::axAction;

namespace {

QString ch(char16_t code)
{
    return QString(QChar(code));
}

TEST(AtspiVocabulary, RolesReadInTheInterfacesNames)
{
    struct Case {
        int role;
        bool multiLine;
        MappedRole expected;
    };
    const Case cases[] = {
        {ATSPI_ROLE_APPLICATION, false, {axRole::application, {}}},
        {ATSPI_ROLE_FRAME, false, {axRole::window, axSubrole::standardWindow}},
        {ATSPI_ROLE_DIALOG, false, {axRole::window, axSubrole::dialog}},
        {ATSPI_ROLE_PUSH_BUTTON, false, {axRole::button, {}}},
        {ATSPI_ROLE_TOGGLE_BUTTON, false, {axRole::checkBox, axSubrole::toggle}},
        {ATSPI_ROLE_PASSWORD_TEXT, false, {axRole::textField, axSubrole::secureTextField}},
        {ATSPI_ROLE_TEXT, false, {axRole::textField, {}}},
        {ATSPI_ROLE_TEXT, true, {axRole::textArea, {}}},
        {ATSPI_ROLE_MENU_BAR, false, {axRole::menuBar, {}}},
        {ATSPI_ROLE_CHECK_MENU_ITEM, false, {axRole::menuItem, {}}},
        {ATSPI_ROLE_PAGE_TAB, false, {axRole::radioButton, axSubrole::tabButton}},
        {ATSPI_ROLE_PANEL, false, {axRole::group, {}}},
        {ATSPI_ROLE_INVALID, false, {axRole::unknown, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        EXPECT_EQ(mappedRole(c.role, c.multiLine), c.expected);
    }
}

TEST(AtspiVocabulary, OnlyThePasswordRoleTurnsSecureInputOn)
{
    EXPECT_TRUE(AtspiSecureInputWatcher::isPasswordRole(ATSPI_ROLE_PASSWORD_TEXT));
    for (int role : {ATSPI_ROLE_TEXT, ATSPI_ROLE_ENTRY, ATSPI_ROLE_TERMINAL, ATSPI_ROLE_PUSH_BUTTON})
        EXPECT_FALSE(AtspiSecureInputWatcher::isPasswordRole(role)) << role;
}

TEST(AtspiVocabulary, ActionNames)
{
    EXPECT_EQ(mappedActionName(QStringLiteral("click")), axAction::press);
    EXPECT_EQ(mappedActionName(QStringLiteral("Press")), axAction::press);
    EXPECT_EQ(mappedActionName(QStringLiteral("Toggle")), axAction::press);
    EXPECT_EQ(mappedActionName(QStringLiteral("ShowMenu")), axAction::showMenu);
    EXPECT_EQ(mappedActionName(QStringLiteral("Increase")), axAction::increment);
    EXPECT_EQ(mappedActionName(QStringLiteral("SetFocus")), QStringLiteral("SetFocus"));
}

TEST(AtspiVocabulary, KeyBindingsOfMenuItems)
{
    constexpr qint64 noCommand = 0x8;
    struct Case {
        const char* binding;
        std::optional<MenuShortcut> expected;
    };
    const Case cases[] = {
        // Qt's form; Ctrl is the command key.
        {"Ctrl+S", MenuShortcut{QStringLiteral("S"), std::nullopt, 0}},
        {"Ctrl+Shift+S", MenuShortcut{QStringLiteral("S"), std::nullopt, 0x1}},
        {"Ctrl+Alt+Meta+K", MenuShortcut{QStringLiteral("K"), std::nullopt, 0x2 | 0x4}},
        {"Alt+F4", MenuShortcut{ch(0xF707), std::nullopt, noCommand | 0x2}},
        {"Ctrl++", MenuShortcut{QStringLiteral("+"), std::nullopt, 0}},
        {"Ctrl+Return", MenuShortcut{ch(u'\r'), std::nullopt, 0}},
        {"Ctrl+Enter", MenuShortcut{std::nullopt, 76, 0}},
        {"Del", MenuShortcut{ch(0xF728), std::nullopt, noCommand}},
        {"Ctrl+Space", MenuShortcut{QStringLiteral(" "), std::nullopt, 0}},
        {"Ctrl+S;Ctrl+Shift+S", MenuShortcut{QStringLiteral("S"), std::nullopt, 0}},
        // GTK's form and ATK's triple (the shortcut is the last part).
        {"<Control>s", MenuShortcut{QStringLiteral("S"), std::nullopt, 0}},
        {"<Primary><Shift>z", MenuShortcut{QStringLiteral("Z"), std::nullopt, 0x1}},
        {"<Control>Page_Down", MenuShortcut{ch(0xF72D), std::nullopt, 0}},
        {"<Control>comma", MenuShortcut{QStringLiteral(","), std::nullopt, 0}},
        {"n;<Alt>f:n;<Control>n", MenuShortcut{QStringLiteral("N"), std::nullopt, 0}},
        {"n;<Alt>f:n;", std::nullopt},
        // Not shortcuts.
        {"", std::nullopt},
        {"Ctrl+", std::nullopt},
        {"Hyperdrive+S", std::nullopt},
        {"Ctrl+NoSuchKey", std::nullopt},
        {"<Control", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binding);
        EXPECT_EQ(parsedKeyBinding(QString::fromUtf8(c.binding)), c.expected);
    }
}

TEST(AtspiVocabulary, ChromiumNamesEndingInTheirShortcut)
{
    using Split = std::optional<std::pair<QString, MenuShortcut>>;
    EXPECT_EQ(splitTrailingShortcut(QStringLiteral("New tab Ctrl+T")),
              Split(std::pair(QStringLiteral("New tab"), MenuShortcut{QStringLiteral("T"), std::nullopt, 0})));
    EXPECT_EQ(splitTrailingShortcut(QStringLiteral("New incognito window  Ctrl+Shift+N ")),
              Split(std::pair(QStringLiteral("New incognito window"), MenuShortcut{QStringLiteral("N"), std::nullopt, 0x1})));
    // A name whose last word is no shortcut, or that is only a shortcut, keeps its title.
    EXPECT_EQ(splitTrailingShortcut(QStringLiteral("History")), std::nullopt);
    EXPECT_EQ(splitTrailingShortcut(QStringLiteral("Ctrl+T")), std::nullopt);
    EXPECT_EQ(splitTrailingShortcut(QStringLiteral("Zoom +")), std::nullopt);
    EXPECT_EQ(splitTrailingShortcut(QStringLiteral("Cut and paste")), std::nullopt);
}

// A watcher started in the background learns on its own thread that no accessibility bus answers:
// it stops counting as watching, so that the next start (when a capability that needs it is turned
// on again) tries the bus again instead of taking the dead watcher for a live one.
TEST(AtspiSecureInputWatcherStart, ABackgroundStartThatReachesNoBusStopsWatching)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray given = qgetenv("AT_SPI_BUS_ADDRESS");
    qputenv("AT_SPI_BUS_ADDRESS", "unix:path=" + folder.filePath(QStringLiteral("no-bus")).toUtf8());

    SecureInputState state;
    AtspiSecureInputWatcher watcher(&state);
    watcher.startInBackground();
    QElapsedTimer waited;
    waited.start();
    while (watcher.isWatching() && waited.elapsed() < 10000)
        QThread::msleep(5);
    EXPECT_FALSE(watcher.isWatching()) << "a watcher without a bus still counted as watching";
    // Asked of a watcher without a bus: nothing happens, and nothing turns secure input on.
    watcher.applicationActivated(4242);
    EXPECT_FALSE(watcher.start()) << "the second start did not try the bus again";
    EXPECT_FALSE(state.isEnabled());
    watcher.stop();

    if (given.isNull())
        qunsetenv("AT_SPI_BUS_ADDRESS");
    else
        qputenv("AT_SPI_BUS_ADDRESS", given);
}

} // namespace
