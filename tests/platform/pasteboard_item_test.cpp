#include "platform/pasteboard/pasteboard_item.h"
#include "platform/pasteboard/simulated_pasteboard.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace vl::platform {
namespace {

TEST(PasteboardItem, TextIsOneUtf8PlainTextType)
{
    const PasteboardItem item = PasteboardItem::text(QStringLiteral("Grüße ✓"));
    EXPECT_EQ(item.types(), QStringList{pasteboardType::plainText});
    EXPECT_EQ(item.data(pasteboardType::plainText), QStringLiteral("Grüße ✓").toUtf8());
    EXPECT_EQ(item.string(), QStringLiteral("Grüße ✓"));
    EXPECT_FALSE(item.isConcealed());
}

TEST(PasteboardItem, ConcealedTextCarriesBothMarkers)
{
    const PasteboardItem item = PasteboardItem::concealedText(QStringLiteral("hunter2"));
    EXPECT_EQ(item.types(), (QStringList{pasteboardType::plainText, pasteboardType::concealed,
                                         pasteboardType::passwordManagerHint}));
    EXPECT_EQ(item.string(), QStringLiteral("hunter2"));
    EXPECT_EQ(item.data(pasteboardType::concealed), QByteArray());
    EXPECT_EQ(item.data(pasteboardType::passwordManagerHint), QByteArrayLiteral("secret"));
    EXPECT_TRUE(item.isConcealed());
}

TEST(PasteboardItem, EitherMarkerAloneMakesItConcealed)
{
    struct Case {
        QString type;
        QByteArray data;
        bool concealed;
    };
    const Case cases[] = {
        {pasteboardType::concealed, {}, true},
        {pasteboardType::passwordManagerHint, "secret", true},
        {pasteboardType::passwordManagerHint, "public", false},
        {pasteboardType::html, "<b>x</b>", false},
    };
    for (const Case& c : cases) {
        PasteboardItem item = PasteboardItem::text(QStringLiteral("x"));
        item.setData(c.type, c.data);
        EXPECT_EQ(item.isConcealed(), c.concealed) << c.type.toStdString() << " " << c.data.constData();
    }
}

TEST(PasteboardItem, SettingATypeAgainReplacesItInPlace)
{
    PasteboardItem item;
    item.setData(pasteboardType::html, "<i>a</i>");
    item.setData(pasteboardType::plainText, "a");
    item.setData(pasteboardType::html, "<b>b</b>");
    EXPECT_EQ(item.types(), (QStringList{pasteboardType::html, pasteboardType::plainText}));
    EXPECT_EQ(item.data(pasteboardType::html), QByteArrayLiteral("<b>b</b>"));
    EXPECT_FALSE(item.data(pasteboardType::png).has_value());
    EXPECT_FALSE(PasteboardItem().string().has_value());
}

TEST(SimulatedPasteboard, EveryChangeCountsOnceAndSignals)
{
    SimulatedPasteboard pasteboard;
    QSignalSpy changed(&pasteboard, &Pasteboard::changed);
    EXPECT_EQ(pasteboard.changeCount(), 0);
    EXPECT_FALSE(pasteboard.contents().has_value());

    ASSERT_TRUE(pasteboard.write(PasteboardItem::text(QStringLiteral("ours"))));
    EXPECT_EQ(pasteboard.changeCount(), 1) << "our own write counts at once";
    pasteboard.copyFromOtherApplication(PasteboardItem::text(QStringLiteral("theirs")));
    EXPECT_EQ(pasteboard.changeCount(), 2);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("theirs"));
    ASSERT_TRUE(pasteboard.clear());
    EXPECT_EQ(pasteboard.changeCount(), 3);
    EXPECT_FALSE(pasteboard.contents().has_value());
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(pasteboard.ownChanges().size(), 2u) << "the other program's copy is not the program's own change";
}

TEST(SimulatedPasteboard, FailingWriteLeavesOnlyTheFirstTypeBehind)
{
    SimulatedPasteboard pasteboard;
    pasteboard.failNextWrites(1);
    EXPECT_FALSE(pasteboard.write(PasteboardItem::concealedText(QStringLiteral("hunter2"))));
    ASSERT_TRUE(pasteboard.contents().has_value());
    EXPECT_EQ(pasteboard.contents()->types(), QStringList{pasteboardType::plainText});
    EXPECT_FALSE(pasteboard.contents()->isConcealed());
    EXPECT_EQ(pasteboard.changeCount(), 1);
    EXPECT_TRUE(pasteboard.write(PasteboardItem::text(QStringLiteral("next"))));
}

} // namespace
} // namespace vl::platform
