#include "shortcuts/qt_local_key_event_monitor.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace vl::shortcuts {
namespace {

using E = RecorderKeyEvent;

TEST(QtLocalKeyEventMonitorTest, TranslatesQtKeysToTheDesignsForm)
{
    struct Row {
        const char* name;
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<RecorderKeyEvent> expected;
    };
    const Row rows[] = {
        {"Control-Option-U", QEvent::KeyPress, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier,
         E::keyDown(32, E::controlFlag | E::optionFlag, QStringLiteral("u"))},
        {"Super is Command", QEvent::KeyPress, Qt::Key_Space, Qt::MetaModifier, E::keyDown(49, E::commandFlag)},
        {"a shifted symbol is its key", QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier | Qt::MetaModifier,
         E::keyDown(18, E::shiftFlag | E::commandFlag, QStringLiteral("1"))},
        {"Backspace is Delete", QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, E::keyDown(51, 0)},
        {"F5", QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier, E::keyDown(96, 0)},
        {"Shift going down", QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, E::modifiersChanged(E::shiftFlag)},
        {"Control going up", QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier | Qt::AltModifier,
         E::modifiersChanged(E::optionFlag)},
        {"an ordinary key going up", QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, std::nullopt},
        {"a key without a code", QEvent::KeyPress, Qt::Key_VolumeUp, Qt::NoModifier, std::nullopt},
    };
    for (const Row& row : rows) {
        QKeyEvent event(row.type, row.key, row.modifiers);
        EXPECT_EQ(QtLocalKeyEventMonitor::translate(event), row.expected) << row.name;
    }
}

TEST(QtLocalKeyEventMonitorTest, AHandlerSeesKeysBeforeTheWindowAndMaySwallowThem)
{
    QLineEdit field;
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    field.activateWindow();
    field.setFocus();

    QtLocalKeyEventMonitor monitor;
    std::vector<RecorderKeyEvent> seen;
    const auto token = monitor.addMonitor([&](const RecorderKeyEvent& event) {
        seen.push_back(event);
        return event.kind == E::Kind::keyDown;
    });
    ASSERT_TRUE(token);
    QTest::keyClick(field.windowHandle(), Qt::Key_A);
    EXPECT_EQ(field.text(), QString());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], E::keyDown(0, 0, QStringLiteral("a")));

    monitor.removeMonitor(*token);
    QTest::keyClick(field.windowHandle(), Qt::Key_A);
    EXPECT_EQ(field.text(), QStringLiteral("a"));
    EXPECT_EQ(seen.size(), 1u);
}

} // namespace
} // namespace vl::shortcuts
