// ScreenGrabs turned off during a take, in the real executable with the Share Link tests' fixture.
// A file of its own, so that it runs as a ctest entry of its own: the three cases of that fixture
// in one entry took 680 s on two busy cores, beyond the entry's 600 s limit.
#include "app/x11/share_link_x11_fixture.h"

namespace vl::test {
namespace {

class ShareScreenGrabsOffX11Test : public ShareLinkX11Test {};

// A take under way when ScreenGrabs is turned off in Settings is kept without a review, and its
// folder is copied whole where the desktop keeps screenshots.
TEST_F(ShareScreenGrabsOffX11Test, ATakeKeptAsScreenGrabsGoesOffIsCopiedWhereTheDesktopKeepsScreenshots)
{
    startApplication();
    ASSERT_NO_FATAL_FAILURE(startScreenTake());
    ASSERT_TRUE(QTest::qWaitFor([&] { return takes().size() == 1; }, kTimeoutMs)) << log().toStdString();
    const QString take = takes().first();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(captures() + u'/' + take + QStringLiteral("/video-1.mov")).size() > 16 * 1024; },
                                kTimeoutMs))
        << log().toStdString();

    // Settings › ScreenGrabs, and its switch at the right of the page's title.
    ASSERT_NO_FATAL_FAILURE(openSharingSettings());
    const QRect header(content().x(), content().y(), content().width(), 60);
    const auto title = waitForWords(QStringLiteral("ScreenGrabs"), header, QStringLiteral("share_link_off_title"));
    ASSERT_TRUE(title) << joined(lastLines).toStdString();
    ASSERT_TRUE(click(QPoint(content().right() - 34, title->frame.center().y())));
    if (!logged(QStringLiteral("screencast recording kept while turned off"), 10000)) {
        // The switch may ask first.
        const auto turnOff = waitForWords(QStringLiteral("Turn Off"), settings, QStringLiteral("share_link_off_question"));
        ASSERT_TRUE(turnOff) << joined(lastLines).toStdString() << log().toStdString();
        const auto word = wordIn(turnOff->frame.adjusted(-4, -4, 4, 4), QStringLiteral("Turn"));
        ASSERT_TRUE(click(word ? word->center() : turnOff->frame.center()));
        ASSERT_TRUE(logged(QStringLiteral("screencast recording kept while turned off"))) << log().toStdString();
    }
    saveScreenArea(settings, QStringLiteral("share_link_screengrabs_off"));
    // The copy: the take's folder under its own name where the desktop keeps screenshots, with
    // every file of the take; nothing else there.
    const QString place = home.filePath(QStringLiteral("Pictures/Screenshots"));
    const QString copy = place + u'/' + take;
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(copy + QStringLiteral("/meta.json")); }, kTimeoutMs))
        << QDir(place).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString() << log().toStdString();
    const QString original = captures() + u'/' + take;
    EXPECT_EQ(QDir(copy).entryList(QDir::Files, QDir::Name), QDir(original).entryList(QDir::Files, QDir::Name));
    EXPECT_EQ(QFileInfo(copy + QStringLiteral("/video-1.mov")).size(), QFileInfo(original + QStringLiteral("/video-1.mov")).size());
    EXPECT_EQ(QDir(place).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{take})
        << "a lone movie beside the take's folder";
    EXPECT_EQ(application.state(), QProcess::Running) << log().toStdString();
}

} // namespace
} // namespace vl::test
