// QtPasteboard over the offscreen platform's in-process clipboard; the X11 selection itself is
// exercised by the X11 tests.
#include "platform/pasteboard/qt_pasteboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>

namespace vl::platform {
namespace {

class QtPasteboardTest : public ::testing::Test {
protected:
    void TearDown() override { QGuiApplication::clipboard()->clear(); }
};

TEST_F(QtPasteboardTest, WriteKeepsEveryTypeAndCountsOnce)
{
    QtPasteboard pasteboard;
    QSignalSpy changed(&pasteboard, &Pasteboard::changed);
    PasteboardItem item = PasteboardItem::concealedText(QStringLiteral("hunter2"));
    item.setData(pasteboardType::html, "<b>hunter2</b>");

    ASSERT_TRUE(pasteboard.write(item));

    EXPECT_EQ(pasteboard.changeCount(), 1) << "Qt's own report of our write must not count twice";
    EXPECT_EQ(changed.count(), 1);
    const auto contents = pasteboard.contents();
    ASSERT_TRUE(contents.has_value());
    for (const auto& representation : item.representations)
        EXPECT_EQ(contents->data(representation.type), representation.data) << representation.type.toStdString();
    EXPECT_TRUE(contents->isConcealed());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("hunter2"));
}

TEST_F(QtPasteboardTest, ClearEmptiesAndCounts)
{
    QtPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.write(PasteboardItem::text(QStringLiteral("x"))));
    ASSERT_TRUE(pasteboard.clear());
    EXPECT_EQ(pasteboard.changeCount(), 2);
    EXPECT_FALSE(pasteboard.contents().has_value());
}

TEST_F(QtPasteboardTest, AnotherWriterOfTheClipboardCounts)
{
    QtPasteboard pasteboard;
    QSignalSpy changed(&pasteboard, &Pasteboard::changed);
    // Another writer in this process stands for another program: the offscreen clipboard does
    // not tell the two apart, so the count follows Qt's report.
    QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
    EXPECT_EQ(pasteboard.changeCount(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("from elsewhere"));
}

} // namespace
} // namespace vl::platform
