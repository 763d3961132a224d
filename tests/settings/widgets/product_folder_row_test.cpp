#include "settings/widgets/product_folder_row.h"

#include "foundation/web_address_opener.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_row_label.h"
#include "platform/desktop/url_opener.h"
#include "common/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace vl::settings;
using vl::foundation::WebAddressOpener;
using ::testing::ElementsAre;

namespace {

TEST(ProductFolderRowTest, ShowsTheFolderUnderTheHomeFolderAsTilde)
{
    VellumetFolderRow row("/home/ada/.local/share/Vellumet", "/home/ada", {});
    auto* label = row.findChild<SettingsRowLabel*>("settings.account.vellumetFolder.label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->titleLabel()->text(), "Vellumet folder");
    ASSERT_NE(label->subtitleLabel(), nullptr);
    EXPECT_EQ(label->subtitleLabel()->text(), "~/.local/share/Vellumet");
    EXPECT_EQ(row.accessibleName(), "Vellumet folder");
    EXPECT_EQ(row.objectName(), "settings.account.vellumetFolder");
}

TEST(ProductFolderRowTest, AbbreviatesOnlyAWholeHomeFolder)
{
    EXPECT_EQ(VellumetFolderRow::abbreviatedPath("/home/ada", "/home/ada"), "~");
    EXPECT_EQ(VellumetFolderRow::abbreviatedPath("/home/ada/x", "/home/ada/"), "~/x");
    EXPECT_EQ(VellumetFolderRow::abbreviatedPath("/home/adam/x", "/home/ada"), "/home/adam/x");
    EXPECT_EQ(VellumetFolderRow::abbreviatedPath("/srv/Vellumet", "/home/ada"), "/srv/Vellumet");
    EXPECT_EQ(VellumetFolderRow::abbreviatedPath("/srv/Vellumet", "/"), "/srv/Vellumet");
}

TEST(ProductFolderRowTest, TheButtonCreatesTheFolderAndOpensIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = QDir(dir.path()).canonicalPath();
    const QString folder = base + "/data/Vellumet"; // nothing written yet
    auto desktop = std::make_shared<vl::platform::RecordingUrlOpener>();
    WebAddressOpener opener(desktop, {folder});

    QStringList shown;
    VellumetFolderRow row(folder, base, [&](const QString& path) {
        shown << path;
        VellumetFolderRow::openFolder(path, opener);
    });
    auto* button = row.findChild<QPushButton*>("settings.account.showVellumetFolder");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Show in Files");

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_THAT(shown, ElementsAre(folder));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(desktop->openedUrls(), QList<QUrl>{QUrl::fromLocalFile(folder)});
}

TEST(ProductFolderRowTest, RendersOffscreen)
{
    VellumetFolderRow row("/home/ada/.local/share/Vellumet", "/home/ada", {});
    row.resize(520, row.sizeHint().height());
    row.show();
    const QPixmap image = row.grab();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 520);
    const QString path = vl::test::screenshotPath(QStringLiteral("product_folder_row"));
    EXPECT_TRUE(image.save(path));
    // The label sits left of the button, both inside the row.
    auto* button = row.findChild<QPushButton*>("settings.account.showVellumetFolder");
    auto* label = row.findChild<SettingsRowLabel*>("settings.account.vellumetFolder.label");
    ASSERT_NE(label, nullptr);
    EXPECT_LT(label->geometry().right(), button->geometry().left());
    EXPECT_TRUE(row.rect().contains(button->geometry()));
}

} // namespace
