// The key display's drawing parts: the metrics per size, key caps with their side band, lines in
// both styles with repeat badges and names, and the stack of lines by age and position.
#include "capabilities/keystrokes/ui/click_ring.h"
#include "capabilities/keystrokes/ui/keystroke_drawing.h"
#include "capabilities/keystrokes/ui/keystroke_keycap.h"
#include "capabilities/keystrokes/ui/keystroke_line.h"
#include "capabilities/keystrokes/ui/keystroke_metrics.h"
#include "capabilities/keystrokes/ui/keystroke_stack.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace vl::keystrokes;

namespace {

OverlayLine shortcutLine(int id, QStringList caps, std::optional<QString> name = std::nullopt, int count = 1)
{
    return OverlayLine{id, caps, caps.join(QLatin1Char('+')), std::move(name), count, false};
}

OverlayLine typingLine(int id, const QString& text)
{
    return OverlayLine{id, {text}, text, std::nullopt, 1, true};
}

bool near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST(KeystrokeMetricsView, RowsPerSizeAndOlderLines)
{
    EXPECT_EQ(KeystrokeMetrics::forSize(OverlaySize::small), (KeystrokeMetrics{36, 17, 12, 20, 28}));
    EXPECT_EQ(KeystrokeMetrics::forSize(OverlaySize::medium), (KeystrokeMetrics{48, 22, 14, 28, 36}));
    EXPECT_EQ(KeystrokeMetrics::forSize(OverlaySize::large), (KeystrokeMetrics{64, 30, 17, 38, 48}));
    const KeystrokeMetrics older = KeystrokeMetrics::forSize(OverlaySize::medium).older();
    EXPECT_DOUBLE_EQ(older.keycap, 36);
    EXPECT_DOUBLE_EQ(older.font, 16.5);
    EXPECT_DOUBLE_EQ(older.nameFont, 14 * 0.85);
    EXPECT_DOUBLE_EQ(older.bezelFont, 21);
    EXPECT_DOUBLE_EQ(older.ring, 36);
}

TEST(KeystrokeMetricsView, SideBandDepthRoundsAndNeverFallsBelowTwo)
{
    struct Case {
        OverlaySize size;
        bool older;
        double depth;
    };
    // medium 48 → 3.84 → 4; older medium 36 → 2.88 → 3; small 36 → 3; older small 27 → 2.16 → 2;
    // large 64 → 5.12 → 5.
    for (const Case& c : {Case{OverlaySize::medium, false, 4}, Case{OverlaySize::medium, true, 3},
                          Case{OverlaySize::small, false, 3}, Case{OverlaySize::small, true, 2},
                          Case{OverlaySize::large, false, 5}}) {
        KeystrokeMetrics metrics = KeystrokeMetrics::forSize(c.size);
        if (c.older)
            metrics = metrics.older();
        EXPECT_DOUBLE_EQ(metrics.keycapDepth(), c.depth) << metrics.keycap;
    }
    EXPECT_DOUBLE_EQ((KeystrokeMetrics{10, 5, 5, 5, 5}).keycapDepth(), 2);
}

TEST(KeystrokeKeycapView, SquareForOneLetterWiderForLongerLabels)
{
    const KeystrokeMetrics metrics = KeystrokeMetrics::forSize(OverlaySize::medium);
    const KeystrokeKeycap letter(QStringLiteral("K"), metrics);
    EXPECT_DOUBLE_EQ(letter.size().width(), 48);
    EXPECT_DOUBLE_EQ(letter.size().height(), 48);
    EXPECT_DOUBLE_EQ(letter.faceRect().height(), 44);
    const KeystrokeKeycap run(QStringLiteral("hello there, this is typed"), metrics);
    EXPECT_GT(run.size().width(), 200);
    EXPECT_DOUBLE_EQ(run.size().height(), 48) << "a typing run grows sideways and never wraps";
}

TEST(KeystrokeKeycapView, DrawsTheFaceAboveTheSideBand)
{
    const KeystrokeMetrics metrics = KeystrokeMetrics::forSize(OverlaySize::large);
    const KeystrokeKeycap cap(QStringLiteral("."), metrics);
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        cap.paint(painter, QPointF(50, 50));
    }
    const QSizeF size = cap.size();
    // Inside the face, away from the label; and inside the band below the face.
    EXPECT_TRUE(near(image.pixelColor(QPoint(50 + 12, 50 + 12)), drawing::keyFace()));
    EXPECT_TRUE(near(image.pixelColor(QPoint(50 + int(size.width() / 2), 50 + int(size.height()) - 2)),
                     drawing::keySide()));
    EXPECT_EQ(image.pixelColor(QPoint(5, 5)).alpha(), 0);
}

TEST(KeystrokeLineView, RepeatBadgeOnlyForRepeatedShortcuts)
{
    const KeystrokeMetrics metrics = KeystrokeMetrics::forSize(OverlaySize::medium);
    for (const OverlayStyle style : {OverlayStyle::keycaps, OverlayStyle::bezel}) {
        const KeystrokeLine once(shortcutLine(1, {"Ctrl", "C"}), style, metrics);
        const KeystrokeLine thrice(shortcutLine(1, {"Ctrl", "C"}, std::nullopt, 3), style, metrics);
        EXPECT_EQ(once.repeatText(), std::nullopt);
        EXPECT_EQ(thrice.repeatText(), QStringLiteral("×3"));
        EXPECT_GT(thrice.size().width(), once.size().width());
    }
}

TEST(KeystrokeLineView, NameCapsuleSitsBelowTheKeysInTheKeycapsStyle)
{
    const KeystrokeMetrics metrics = KeystrokeMetrics::forSize(OverlaySize::medium);
    const KeystrokeLine plain(shortcutLine(1, {"Ctrl", "C"}), OverlayStyle::keycaps, metrics);
    const KeystrokeLine named(shortcutLine(1, {"Ctrl", "C"}, QStringLiteral("Copy")), OverlayStyle::keycaps, metrics);
    EXPECT_DOUBLE_EQ(plain.size().height(), 48);
    EXPECT_GT(named.size().height(), 48 + 48 * 0.2);
    // In the bezel style the name goes on the same bar: wider, not taller.
    const KeystrokeLine bar(shortcutLine(1, {"Ctrl", "C"}), OverlayStyle::bezel, metrics);
    const KeystrokeLine namedBar(shortcutLine(1, {"Ctrl", "C"}, QStringLiteral("Copy")), OverlayStyle::bezel, metrics);
    EXPECT_DOUBLE_EQ(namedBar.size().height(), bar.size().height());
    EXPECT_GT(namedBar.size().width(), bar.size().width());
}

TEST(KeystrokeStackView, NewestAtFullSizeOlderSmallerAndFainter)
{
    const KeystrokeStack stack({shortcutLine(1, {"Ctrl", "C"}), typingLine(2, QStringLiteral("a")),
                                shortcutLine(3, {"Ctrl", "V"})},
                               OverlayStyle::keycaps, OverlayPosition::bottomCenter,
                               KeystrokeMetrics::forSize(OverlaySize::medium));
    EXPECT_EQ(stack.opacities(), (std::vector<double>{0.35, 0.6, 1.0}));
    const std::vector<QRectF> rects = stack.lineRects();
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_DOUBLE_EQ(rects[0].height(), 36);
    EXPECT_DOUBLE_EQ(rects[1].height(), 36);
    EXPECT_DOUBLE_EQ(rects[2].height(), 48);
    // Oldest on top, spaced by a quarter of the key cap.
    EXPECT_DOUBLE_EQ(rects[1].top(), rects[0].bottom() + 12);
    EXPECT_DOUBLE_EQ(rects[2].top(), rects[1].bottom() + 12);
    EXPECT_EQ(KeystrokeStack::opacityForAge(7), 0.35);
}

TEST(KeystrokeStackView, LinesAlignByPosition)
{
    const std::vector<OverlayLine> lines{typingLine(1, QStringLiteral("a long typed run")),
                                         shortcutLine(2, {"Ctrl", "C"})};
    const auto rectsFor = [&](OverlayPosition position) {
        return KeystrokeStack(lines, OverlayStyle::keycaps, position, KeystrokeMetrics::forSize(OverlaySize::small))
            .lineRects();
    };
    const auto left = rectsFor(OverlayPosition::bottomLeft);
    EXPECT_DOUBLE_EQ(left[0].left(), 0);
    EXPECT_DOUBLE_EQ(left[1].left(), 0);
    const auto centre = rectsFor(OverlayPosition::bottomCenter);
    EXPECT_NEAR(centre[0].center().x(), centre[1].center().x(), 1e-9);
    const auto right = rectsFor(OverlayPosition::bottomRight);
    EXPECT_NEAR(right[0].right(), right[1].right(), 1e-9);
}

TEST(ClickRingView, GrowsWhileFadingOrOnlyFadesWithReducedMotion)
{
    const ClickRing moving(36, false);
    EXPECT_DOUBLE_EQ(moving.scale(0), 0.45);
    EXPECT_DOUBLE_EQ(moving.scale(1), 1.0);
    EXPECT_DOUBLE_EQ(moving.opacity(0), 1.0);
    EXPECT_DOUBLE_EQ(moving.opacity(1), 0.0);
    EXPECT_GT(moving.scale(0.5), 0.45 + 0.55 * 0.5) << "ease-out: more than half grown at half time";
    const ClickRing still(36, true);
    EXPECT_DOUBLE_EQ(still.scale(0), 1.0);
    EXPECT_DOUBLE_EQ(still.scale(0.5), 1.0);
    EXPECT_LT(still.opacity(0.5), 1.0);
}
