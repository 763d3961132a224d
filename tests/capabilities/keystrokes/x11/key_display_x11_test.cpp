// The key display engine on a real X server: the shared RECORD tap, the pointer monitor beside it
// and the server's keyboard layout. Another client's keys and clicks (xdotool, through XTest)
// show; the program's own injected keys and typing while secure input is on do not.
#include "capabilities/keystrokes/engine/key_display.h"

#include "foundation/keyboard_monitor.h"
#include "platform/input/linux/x11_connection.h"
#include "platform/input/linux/x11_input_backend.h"
#include "platform/input/linux/x11_keyboard_layout.h"
#include "platform/input/mac_key_code.h"
#include "platform/input/pointer_event_monitor.h"
#include "platform/input/secure_input_state.h"
#include "platform/timers/monotonic_tick_scheduler.h"
#include "support/clock.h"
#include "support/log.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <xcb/xtest.h>

namespace {

using namespace std::chrono_literals;
using vl::keystrokes::KeyDisplay;
using vl::keystrokes::KeyDisplayConfiguration;
using vl::keystrokes::KeyDisplayContent;
using vl::keystrokes::KeyDisplayOwner;
namespace K = vl::platform::MacKeyCode;

// Keeps every content it is asked to draw.
class KeptContentPresenter final : public vl::keystrokes::KeyDisplayPresenting {
public:
    QList<QWidget*> overlayWindows() const override { return {}; }
    std::function<void()>& onWindowsChange() override { return m_changed; }
    void show(const KeyDisplayContent& content, bool) override { shown.push_back(content); }
    void hide() override {}

    bool everShowed(const QString& text) const
    {
        for (const KeyDisplayContent& content : shown) {
            for (const auto& entry : content.entries) {
                if (entry.text == text)
                    return true;
            }
        }
        return false;
    }
    bool everShowedTextContaining(const QString& part) const
    {
        for (const KeyDisplayContent& content : shown) {
            for (const auto& entry : content.entries) {
                if (entry.text.contains(part))
                    return true;
            }
        }
        return false;
    }
    std::optional<QPointF> lastClick() const
    {
        for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
            if (!it->clicks.empty())
                return it->clicks.back().location;
        }
        return std::nullopt;
    }

    std::vector<KeyDisplayContent> shown;

private:
    std::function<void()> m_changed;
};

class KeyDisplayX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            if (qEnvironmentVariableIsSet("VL_TEST_X11"))
                FAIL() << "no X display under VL_TEST_X11=1";
            GTEST_SKIP() << "needs an X display (run under xvfb-run with VL_TEST_X11=1)";
        }
        vl::platform::X11Connection probe{QString()};
        ASSERT_TRUE(probe.isUsable());
        ASSERT_TRUE(probe.hasExtension(&xcb_test_id));

        m_display = std::make_unique<KeyDisplay>(KeyDisplay::Seams{&m_keys, &m_pointer, &m_presenter, &m_layout,
                                                                   &m_clock, &m_ticker,
                                                                   [this] { return m_secure.isEnabled(); }});
        m_display->pointerDisplay = [] { return std::optional<vl::keystrokes::DisplayID>(1); };
        KeyDisplayConfiguration configuration;
        configuration.keys = KeyDisplayConfiguration::Keys::allKeys;
        configuration.showsClicks = true;
        configuration.linger = 30;
        ASSERT_TRUE(m_display->holds().hold(KeyDisplayOwner::keystrokes(), configuration, false));
        m_display->applyHolds();
        ASSERT_TRUE(m_display->isListening());
        ASSERT_TRUE(m_display->isWatchingClicks());
    }

    // Types a marker shortcut from another client and waits until the display shows it: every
    // event sent before it has been handled by then.
    void settleWith(const QString& xdotoolKeys, const QString& shownText)
    {
        vl::test::xdotool({QStringLiteral("key"), xdotoolKeys});
        ASSERT_TRUE(vl::test::waitUntil([&] { return m_presenter.everShowed(shownText); }, 20s))
            << shownText.toStdString();
    }

    vl::support::SystemClock m_clock;
    vl::platform::SecureInputState m_secure;
    vl::platform::X11InputBackend m_backend{QString(), m_clock, &m_secure};
    vl::foundation::KeyTypingMonitor m_keys{m_backend, m_clock};
    vl::platform::PointerEventMonitor m_pointer{m_backend};
    KeptContentPresenter m_presenter;
    vl::platform::X11KeyboardLayout m_layout;
    vl::platform::MonotonicTickScheduler m_ticker;
    std::unique_ptr<KeyDisplay> m_display;
};

TEST_F(KeyDisplayX11Test, AnotherClientsShortcutShowsAndOurOwnKeysDoNot)
{
    auto poster = m_backend.createKeyPoster();
    ASSERT_TRUE(poster->postKeyChord(K::v, vl::platform::InputModifier::command));
    settleWith(QStringLiteral("ctrl+shift+k"), QStringLiteral("Ctrl+Shift+K"));
    EXPECT_FALSE(m_presenter.everShowed(QStringLiteral("Ctrl+V")));
    EXPECT_FALSE(m_presenter.everShowedTextContaining(QStringLiteral("v")));
}

TEST_F(KeyDisplayX11Test, TypingAndClicksShowInTheServersLayout)
{
    vl::test::xdotool({QStringLiteral("type"), QStringLiteral("hi")});
    ASSERT_TRUE(vl::test::waitUntil([&] { return m_presenter.everShowedTextContaining(QStringLiteral("i")); }, 20s));
    EXPECT_TRUE(m_presenter.everShowedTextContaining(QStringLiteral("h")));
    vl::test::xdotool({QStringLiteral("mousemove"), QStringLiteral("120"), QStringLiteral("90"), QStringLiteral("click"),
                       QStringLiteral("1")});
    ASSERT_TRUE(vl::test::waitUntil([&] { return m_presenter.lastClick().has_value(); }, 20s));
    EXPECT_EQ(*m_presenter.lastClick(), QPointF(120, 90));
}

TEST_F(KeyDisplayX11Test, NothingTypedShowsWhileSecureInputIsOn)
{
    m_secure.setEnabled(true);
    vl::test::xdotool({QStringLiteral("type"), QStringLiteral("secret")});
    vl::test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")});
    // A screenshot shortcut still pauses the display during secure input: once it has, everything
    // typed before it has been turned away.
    vl::test::xdotool({QStringLiteral("key"), QStringLiteral("super+shift+4")});
    ASSERT_TRUE(vl::test::waitUntil([&] { return m_display->isPausedForScreenshot(); }, 20s));
    m_secure.setEnabled(false);
    settleWith(QStringLiteral("ctrl+shift+j"), QStringLiteral("Ctrl+Shift+J"));
    for (const QString& part : {QStringLiteral("s"), QStringLiteral("e"), QStringLiteral("Ctrl+C")})
        EXPECT_FALSE(m_presenter.everShowedTextContaining(part)) << part.toStdString();
}

} // namespace

namespace {

TEST_F(KeyDisplayX11Test, NoLogLineCarriesWhatWasTyped)
{
    vl::support::ScopedLogCapture capture;
    vl::test::xdotool({QStringLiteral("type"), QStringLiteral("quartz")});
    ASSERT_TRUE(vl::test::waitUntil([&] { return m_presenter.everShowedTextContaining(QStringLiteral("z")); }, 20s));
    m_display->holds().release(QStringLiteral("keystrokes"));
    m_display->applyHolds();
    EXPECT_FALSE(m_display->isListening());
    for (const QString& message : capture.messages())
        EXPECT_FALSE(message.contains(QStringLiteral("quartz")) || message.contains(QStringLiteral("uar"))) << message.toStdString();
}

} // namespace
