#include "framework/own_window_key_claims.h"

#include "platform/input/mac_key_code.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QShortcut>
#include <QStringList>
#include <QTest>
#include <QWidget>

using vl::app::OwnWindowKeyClaims;
using vl::platform::InputModifier;
using vl::platform::InputModifiers;
namespace MacKeyCode = vl::platform::MacKeyCode;

namespace {

// A claim that answers for one key with a handler that notes its owner.
OwnWindowKeyClaims::Claim claimFor(quint16 key, const QString& owner, QStringList& journal,
                                   InputModifiers modifiers = {})
{
    return [key, owner, &journal, modifiers](quint16 keyCode, InputModifiers held) -> OwnWindowKeyClaims::Handler {
        if (keyCode != key || held != modifiers)
            return {};
        return [owner, &journal] { journal.append(owner); };
    };
}

class KeyRecordingWidget final : public QWidget {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

TEST(OwnWindowKeyClaimsTest, theOldestAnsweringClaimWinsUntilItClaimsAgain)
{
    OwnWindowKeyClaims claims(false);
    QStringList journal;
    claims.claim(QStringLiteral("overlay"), claimFor(MacKeyCode::escape, QStringLiteral("overlay"), journal));
    claims.claim(QStringLiteral("review"), claimFor(MacKeyCode::escape, QStringLiteral("review"), journal));

    claims.claimingHandler(MacKeyCode::escape, {})();
    claims.claim(QStringLiteral("overlay"), claimFor(MacKeyCode::escape, QStringLiteral("overlay"), journal));
    claims.claimingHandler(MacKeyCode::escape, {})();

    EXPECT_EQ(journal, (QStringList{QStringLiteral("overlay"), QStringLiteral("review")}));
    EXPECT_EQ(claims.owners(), (std::vector<QString>{QStringLiteral("review"), QStringLiteral("overlay")}));
    EXPECT_FALSE(claims.claimingHandler(MacKeyCode::a, {}));
    EXPECT_FALSE(claims.claimingHandler(MacKeyCode::escape, InputModifier::command));
}

TEST(OwnWindowKeyClaimsTest, theMonitorLivesExactlyWhileAClaimExists)
{
    OwnWindowKeyClaims claims;
    QStringList journal;
    EXPECT_FALSE(claims.isMonitoring());
    claims.claim(QStringLiteral("a"), claimFor(MacKeyCode::a, QStringLiteral("a"), journal));
    claims.claim(QStringLiteral("b"), claimFor(MacKeyCode::b, QStringLiteral("b"), journal));
    EXPECT_TRUE(claims.isMonitoring());

    claims.release(QStringLiteral("nobody"));
    claims.release(QStringLiteral("a"));
    EXPECT_TRUE(claims.isMonitoring());
    EXPECT_EQ(claims.owners(), std::vector<QString>{QStringLiteral("b")});

    claims.release(QStringLiteral("b"));
    EXPECT_FALSE(claims.isMonitoring());
    claims.claim(QStringLiteral("a"), claimFor(MacKeyCode::a, QStringLiteral("a"), journal));
    EXPECT_TRUE(claims.isMonitoring());
}

TEST(OwnWindowKeyClaimsTest, aClaimedKeyIsConsumedBeforeTheWindowAndItsShortcuts)
{
    OwnWindowKeyClaims claims;
    QStringList journal;
    KeyRecordingWidget window;
    int shortcutFired = 0;
    QShortcut closer(QKeySequence(Qt::Key_Escape), &window);
    QObject::connect(&closer, &QShortcut::activated, [&] { ++shortcutFired; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    claims.claim(QStringLiteral("overlay"), claimFor(MacKeyCode::escape, QStringLiteral("overlay"), journal));
    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::keyClick(&window, Qt::Key_X);

    EXPECT_EQ(journal, QStringList{QStringLiteral("overlay")});
    EXPECT_EQ(shortcutFired, 0);
    EXPECT_EQ(window.keys, QList<int>{Qt::Key_X});

    claims.release(QStringLiteral("overlay"));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(journal.size(), 1);
    EXPECT_EQ(shortcutFired, 1);
}

TEST(OwnWindowKeyClaimsTest, keyEventsAreReadInTheStoredForm)
{
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_V, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_EQ(OwnWindowKeyClaims::macKeyCode(event), MacKeyCode::v);
    EXPECT_EQ(OwnWindowKeyClaims::modifiers(event), InputModifier::command | InputModifier::shift);

    const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(OwnWindowKeyClaims::macKeyCode(escape), MacKeyCode::escape);
    EXPECT_EQ(OwnWindowKeyClaims::modifiers(escape), InputModifier::control | InputModifier::option);
}

} // namespace
