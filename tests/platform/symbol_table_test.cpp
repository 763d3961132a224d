#include "platform/ui/system_symbol.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using vl::platform::SystemSymbol;

namespace {

// Pixels that are not fully transparent.
int inkedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

bool themeInstalled()
{
    return !SystemSymbol::resolvedThemeName(QStringLiteral("gearshape")).isEmpty();
}

TEST(SystemSymbolTest, TheSettingsSymbolsHaveThemeNames)
{
    for (const char* symbol : {"gearshape", "puzzlepiece.extension", "hand.raised", "keyboard", "doc.on.clipboard",
                               "person.crop.circle", "magnifyingglass", "camera.viewfinder", "mic", "timer",
                               "face.smiling", "text.quote", "sparkles", "clock.arrow.circlepath"}) {
        EXPECT_FALSE(SystemSymbol::themeNames(QString::fromLatin1(symbol)).isEmpty()) << symbol;
    }
    EXPECT_TRUE(SystemSymbol::themeNames(QStringLiteral("no.such.symbol")).isEmpty());
    EXPECT_TRUE(SystemSymbol::knownSymbols().contains(QStringLiteral("chevron.right")));
}

TEST(SystemSymbolTest, ResolvedNamesComeFromTheSymbolsOwnList)
{
    VL_REQUIRE_PACKAGE(themeInstalled(), "adwaita-icon-theme", "an icon theme");
    for (const QString& symbol : SystemSymbol::knownSymbols()) {
        const QString resolved = SystemSymbol::resolvedThemeName(symbol);
        if (!resolved.isEmpty()) {
            EXPECT_TRUE(SystemSymbol::themeNames(symbol).contains(resolved)) << symbol.toStdString();
        }
    }
    EXPECT_FALSE(SystemSymbol::usesDrawnFallback(QStringLiteral("puzzlepiece.extension")));
}

TEST(SystemSymbolTest, ThemeSymbolsAreTintedInOneColour)
{
    VL_REQUIRE_PACKAGE(themeInstalled(), "adwaita-icon-theme", "an icon theme");
    const QColor tint(200, 40, 10);
    const QImage image = SystemSymbol::pixmap(QStringLiteral("puzzlepiece.extension"), 32, tint).toImage();
    ASSERT_EQ(image.size(), QSize(32, 32));
    ASSERT_GT(inkedPixels(image), 20);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = QColor::fromRgba(image.pixel(x, y));
            if (pixel.alpha() == 255) {
                EXPECT_EQ(pixel.rgb(), tint.rgb()) << x << "," << y;
            }
        }
    }
}

TEST(SystemSymbolTest, SymbolsWithoutAThemeIconAreDrawn)
{
    for (const char* symbol : {"chevron.right", "xmark.circle.fill", "exclamationmark.circle.fill", "arrow.up.right",
                               "no.such.symbol"}) {
        const QString name = QString::fromLatin1(symbol);
        EXPECT_TRUE(SystemSymbol::usesDrawnFallback(name)) << symbol;
        const QImage image = SystemSymbol::pixmap(name, 24, Qt::black).toImage();
        EXPECT_GT(inkedPixels(image), 10) << symbol << " draws something";
        EXPECT_LT(inkedPixels(image), 24 * 24) << symbol << " leaves some background";
    }
}

TEST(SystemSymbolTest, FilledCircleMarksCutTheMarkOutOfTheDisc)
{
    const QImage image = SystemSymbol::pixmap(QStringLiteral("xmark.circle.fill"), 40, Qt::black).toImage();
    // The centre lies on the cross, which is cut out; a point on the disc beside it is inked.
    EXPECT_EQ(qAlpha(image.pixel(20, 20)), 0);
    EXPECT_EQ(qAlpha(image.pixel(20, 7)), 255);
}

TEST(SystemSymbolTest, PixmapsHonourTheDevicePixelRatio)
{
    const QPixmap pixmap = SystemSymbol::pixmap(QStringLiteral("chevron.right"), 11, Qt::black, 2.0);
    EXPECT_EQ(pixmap.size(), QSize(22, 22));
    EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), 2.0);
}

// The icon draws its pictures when first asked for them: they are the symbol's pixmaps at the
// sizes it offers, disabled ones greyed as any icon's are, and painting draws the same ink.
TEST(SystemSymbolTest, IconsOfferTheSymbolsPixmapsWhenAsked)
{
    for (const char* symbol : {"puzzlepiece.extension", "chevron.right"}) {
        const QString name = QString::fromLatin1(symbol);
        const QColor tint(30, 90, 200);
        const QIcon icon = SystemSymbol::icon(name, tint);
        EXPECT_FALSE(icon.isNull()) << symbol;
        EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}})) << symbol;
        for (int size : {16, 24, 32, 48}) {
            EXPECT_EQ(icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32),
                      SystemSymbol::pixmap(name, size, tint).toImage().convertToFormat(QImage::Format_ARGB32))
                << symbol << " at " << size;
        }
        const QPixmap sharp = icon.pixmap(QSize(24, 24), 2.0);
        EXPECT_EQ(sharp.size(), QSize(48, 48)) << symbol;
        EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 2.0);
        const QImage disabled = icon.pixmap(QSize(24, 24), 1.0, QIcon::Disabled).toImage();
        const QImage normal = icon.pixmap(QSize(24, 24), 1.0).toImage();
        EXPECT_NE(disabled, normal) << symbol;
        EXPECT_EQ(inkedPixels(disabled), inkedPixels(normal)) << symbol;

        QImage painted(32, 32, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        {
            QPainter painter(&painted);
            icon.paint(&painter, QRect(0, 0, 32, 32));
        }
        EXPECT_EQ(inkedPixels(painted), inkedPixels(SystemSymbol::pixmap(name, 32, tint).toImage())) << symbol;
        // A copy is an icon of its own that draws the same.
        QIcon copy = icon;
        copy.detach();
        EXPECT_EQ(copy.pixmap(QSize(16, 16), 1.0).toImage(), icon.pixmap(QSize(16, 16), 1.0).toImage());
    }
}

} // namespace
