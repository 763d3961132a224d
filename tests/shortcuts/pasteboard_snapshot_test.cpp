// The copy of the clipboard taken before a paste: what it keeps, what it leaves out and what it
// writes back, over the simulated clipboard.
#include "platform/pasteboard/simulated_pasteboard.h"
#include "shortcuts/pasteboard_snapshot.h"

#include <gtest/gtest.h>

using vl::platform::PasteboardItem;
using vl::platform::SimulatedPasteboard;
using vl::shortcuts::PasteboardSnapshot;

namespace {

PasteboardItem itemOf(const std::vector<std::pair<QString, QByteArray>>& types)
{
    PasteboardItem item;
    for (const auto& [type, data] : types)
        item.setData(type, data);
    return item;
}

struct SnapshotCase {
    const char* name;
    std::vector<std::pair<QString, QByteArray>> offered;
    QStringList kept;
};

TEST(PasteboardSnapshotTest, KeepsOnlyWhatRestoresTheClipboardWithinItsBounds)
{
    const QByteArray big(PasteboardSnapshot::maxBytesPerType + 1, 'b');
    const QByteArray half(PasteboardSnapshot::maxBytesPerType, 'h');
    const std::vector<SnapshotCase> cases{
        {"text with its conversions and a private format",
         {{"text/plain", "hi"}, {"text/html", "<b>hi</b>"}, {"application/x-private", "xx"}, {"TEXT", "hi"}},
         {"text/plain", "text/html"}},
        {"one image form of several, the first offered",
         {{"image/bmp", "bmp"}, {"image/png", "png"}, {"image/tiff", "tif"}, {"text/uri-list", "file:///a.png"}},
         {"image/bmp", "text/uri-list"}},
        {"the markers of confidential contents and of the source",
         {{"text/plain", "pw"}, {"org.nspasteboard.ConcealedType", ""}, {"x-kde-passwordManagerHint", "secret"},
          {"org.nspasteboard.source", "org.example.keys"}},
         {"text/plain", "org.nspasteboard.ConcealedType", "x-kde-passwordManagerHint", "org.nspasteboard.source"}},
        {"a file manager's copy",
         {{"x-special/gnome-copied-files", "copy\nfile:///a"}, {"text/uri-list", "file:///a"}},
         {"x-special/gnome-copied-files", "text/uri-list"}},
        {"a type above the bound per type is left out, the rest kept",
         {{"image/png", big}, {"text/plain", "caption"}}, {"text/plain"}},
        {"types beyond the bound in all are left out in order",
         {{"text/plain", half}, {"text/html", half}, {"text/uri-list", "file:///a"}}, {"text/plain", "text/html"}},
        {"a type left out for its size takes nothing of the bound in all",
         {{"text/plain", half}, {"text/html", big}, {"image/png", "p"}}, {"text/plain", "image/png"}},
        {"nothing kept of a private format alone", {{"application/x-private", "xx"}}, {}},
    };
    // Two halves meet the bound in all exactly.
    static_assert(2 * PasteboardSnapshot::maxBytesPerType == PasteboardSnapshot::maxBytes);
    for (const SnapshotCase& c : cases) {
        SimulatedPasteboard pasteboard;
        pasteboard.copyFromOtherApplication(itemOf(c.offered));
        const PasteboardSnapshot snapshot = PasteboardSnapshot::capture(pasteboard);
        if (c.kept.isEmpty()) {
            EXPECT_EQ(snapshot.item, std::nullopt) << c.name;
            continue;
        }
        ASSERT_TRUE(snapshot.item.has_value()) << c.name;
        EXPECT_EQ(snapshot.item->types(), c.kept) << c.name;
        for (const QString& type : c.kept)
            EXPECT_EQ(snapshot.item->data(type), itemOf(c.offered).data(type)) << c.name << " " << type.toStdString();
    }
}

TEST(PasteboardSnapshotTest, OneByteBeyondTheBoundInAllIsLeftOut)
{
    SimulatedPasteboard pasteboard;
    pasteboard.copyFromOtherApplication(itemOf({{"text/plain", QByteArray(PasteboardSnapshot::maxBytesPerType, 'a')},
                                                {"text/html", QByteArray(PasteboardSnapshot::maxBytesPerType, 'b')},
                                                {"text/uri-list", "x"}}));
    const PasteboardSnapshot snapshot = PasteboardSnapshot::capture(pasteboard);
    ASSERT_TRUE(snapshot.item.has_value());
    EXPECT_FALSE(snapshot.item->hasType(QStringLiteral("text/uri-list")));
}

TEST(PasteboardSnapshotTest, AnEmptyClipboardRestoresEmptyAndEachRestoreIsAChange)
{
    SimulatedPasteboard pasteboard;
    const PasteboardSnapshot empty = PasteboardSnapshot::capture(pasteboard);
    EXPECT_EQ(empty.item, std::nullopt);
    pasteboard.write(PasteboardItem::text(QStringLiteral("pasted")));
    const qint64 before = pasteboard.changeCount();
    empty.restore(pasteboard);
    EXPECT_EQ(pasteboard.contents(), std::nullopt);
    EXPECT_EQ(pasteboard.changeCount(), before + 1);

    pasteboard.copyFromOtherApplication(itemOf({{"text/plain", "mine"}, {"org.nspasteboard.ConcealedType", ""}}));
    const PasteboardSnapshot kept = PasteboardSnapshot::capture(pasteboard);
    pasteboard.write(PasteboardItem::text(QStringLiteral("pasted")));
    const qint64 written = pasteboard.changeCount();
    kept.restore(pasteboard);
    kept.restore(pasteboard);
    EXPECT_EQ(pasteboard.changeCount(), written + 2);
    EXPECT_EQ(pasteboard.contents(), kept.item);
    EXPECT_TRUE(pasteboard.contents()->isConcealed());
}

} // namespace
