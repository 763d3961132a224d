// Scrubbing: quoted names, addresses and the paths of a Linux home, volume and temporary folder
// leave no trace; problem reports keep their quotations; contexts and breadcrumbs are filtered.
#include "maintenance/crash_event_scrubber.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace vl::test {
namespace {

using maintenance::CrashEventScrubber;
using maintenance::CrashReportEvent;

const CrashEventScrubber& scrubber()
{
    static const CrashEventScrubber instance(QStringLiteral("/srv/people/bob"), QStringLiteral("bob"));
    return instance;
}

TEST(CrashEventScrubberTest, TextsLoseNamesAddressesAndPaths)
{
    struct Case {
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {"cannot open \"Budget.numbers\"", "cannot open \u201C<name>\u201D"},
        {"file \"/home/x/a.txt\" missing", "file \u201C<name>\u201D missing"},
        {"\u00AB Projet \u00BB supprim\u00E9", "\u201C<name>\u201D supprim\u00E9"},
        {"see 12+https://example.com/a?b \"end\"", "see 12+<url>\u201C<name>\u201D"},
        {"mail bob.smith@example.org now", "mail <email> now"},
        {"~/notes/today.md", "<path>"},
        {"at /home/carol/x.so", "at <path>"},
        {"at /root/.config/x", "at <path>"},
        {"at /run/user/1000/bus", "at <path>"},
        {"at /media/usb/a", "at <path>"},
        {"at /mnt/data/a", "at <path>"},
        {"at /var/tmp/a", "at <path>"},
        {"at /dev/shm/a", "at <path>"},
        {"at /tmp/a", "at <path>"},
        {"at /srv/people/bob/work", "at <path>"},
        {"at /opt/bob/lib.so", "at <path>"},
        {"at /opt/bobby/lib.so", "at /opt/bobby/lib.so"},
        {"at /usr/lib/libc.so.6", "at /usr/lib/libc.so.6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(scrubber().scrubText(QString::fromUtf8(c.input)), QString::fromUtf8(c.output));
    }
}

TEST(CrashEventScrubberTest, AnEventKeepsOnlyWhatMayLeave)
{
    CrashReportEvent event;
    event.message = QStringLiteral("Lost \"Taxes\" in /home/bob/Taxes");
    event.serverName = QStringLiteral("bobs-laptop");
    event.request = QJsonObject{{QStringLiteral("url"), QStringLiteral("x")}};
    event.extra = QJsonObject{{QStringLiteral("a"), 1}};
    event.error = QStringLiteral("error");
    event.user = maintenance::CrashUser{std::nullopt, QStringLiteral("bob@example.org")};
    maintenance::CrashException exception;
    exception.type = QStringLiteral("SIGSEGV");
    exception.value = QStringLiteral("reading /home/bob/a");
    exception.mechanism = maintenance::CrashMechanism{
        QStringLiteral("signalhandler"), QStringLiteral("in \"x\""),
        QJsonObject{{QStringLiteral("list"), QJsonArray{QJsonObject{{QStringLiteral("p"), QStringLiteral("/tmp/q")},
                                                                    {QStringLiteral("n"), 3}}}}},
        false};
    maintenance::CrashFrame frame;
    frame.imagePath = QStringLiteral("/home/bob/.local/opt/vellumet/0.1.0/vellumet");
    frame.fileName = QStringLiteral("/home/bob/src/main.cpp");
    frame.contextLine = QStringLiteral("int x;");
    frame.preContext = {QStringLiteral("a")};
    frame.variables = QJsonObject{{QStringLiteral("v"), 1}};
    maintenance::CrashFrame system;
    system.imagePath = QStringLiteral("/usr/lib/x86_64-linux-gnu/libc.so.6");
    exception.stacktrace = maintenance::CrashStackTrace{{system, frame}};
    event.exceptions.push_back(exception);
    event.debugImages.push_back({QStringLiteral("/home/bob/.local/opt/vellumet/0.1.0/vellumet"), {}, {}, 0, 0});
    event.breadcrumbs = {{QStringLiteral("vellumet.updates"), QStringLiteral("kept")},
                         {QStringLiteral("http"), QStringLiteral("dropped")}};
    event.contexts = {
        {QStringLiteral("device"), QJsonObject{{QStringLiteral("arch"), QStringLiteral("x86_64")},
                                               {QStringLiteral("locale"), QStringLiteral("de")},
                                               {QStringLiteral("timezone"), QStringLiteral("CET")}}},
        {QStringLiteral("app"), QJsonObject{{QStringLiteral("device_app_hash"), QStringLiteral("h")},
                                            {QStringLiteral("app_version"), QStringLiteral("0.1.0")}}},
        {QStringLiteral("culture"), QJsonObject{{QStringLiteral("x"), 1}}},
        {QStringLiteral("plugins"), QJsonObject{{QStringLiteral("on"), QJsonArray{QStringLiteral("timer")}}}},
    };
    scrubber().scrub(event);

    EXPECT_EQ(event.message, QStringLiteral("Lost \u201C<name>\u201D in <path>"));
    EXPECT_FALSE(event.serverName || event.request || event.extra || event.error || event.user);
    const auto& scrubbed = event.exceptions[0];
    EXPECT_EQ(scrubbed.value, QStringLiteral("reading <path>"));
    EXPECT_EQ(scrubbed.mechanism->description, QStringLiteral("in \u201C<name>\u201D"));
    const QJsonObject item = scrubbed.mechanism->data->value(QStringLiteral("list")).toArray().at(0).toObject();
    EXPECT_EQ(item.value(QStringLiteral("p")).toString(), QStringLiteral("<path>"));
    EXPECT_EQ(item.value(QStringLiteral("n")).toInt(), 3);
    const auto& frames = scrubbed.stacktrace->frames;
    EXPECT_EQ(frames[0].imagePath, QStringLiteral("/usr/lib/x86_64-linux-gnu/libc.so.6"));
    EXPECT_EQ(frames[1].imagePath, QStringLiteral("<path>/vellumet"));
    EXPECT_EQ(frames[1].fileName, QStringLiteral("<path>"));
    EXPECT_FALSE(frames[1].contextLine || frames[1].variables);
    EXPECT_TRUE(frames[1].preContext.isEmpty());
    EXPECT_EQ(event.debugImages[0].codeFile, QStringLiteral("<path>/vellumet"));
    ASSERT_EQ(event.breadcrumbs.size(), 1u);
    EXPECT_EQ(event.breadcrumbs[0].category, QStringLiteral("vellumet.updates"));
    EXPECT_EQ(event.contexts.size(), 3u);
    EXPECT_FALSE(event.contexts.count(QStringLiteral("culture")));
    EXPECT_EQ(event.contexts[QStringLiteral("device")].keys(), QStringList{QStringLiteral("arch")});
    EXPECT_EQ(event.contexts[QStringLiteral("app")].keys(), QStringList{QStringLiteral("app_version")});
}

TEST(CrashEventScrubberTest, AProblemReportKeepsItsQuotationsButNotItsAddresses)
{
    CrashReportEvent event;
    event.tags = {{QStringLiteral("report"), QStringLiteral("problem")}};
    event.message = QStringLiteral("\"Sync\" fails for me@example.org on /home/bob/x");
    event.user = maintenance::CrashUser{QStringLiteral("ID"), QStringLiteral("me@example.org")};
    scrubber().scrub(event);
    EXPECT_EQ(event.message, QStringLiteral("\"Sync\" fails for <email> on <path>"));
    EXPECT_EQ(event.user, (maintenance::CrashUser{QStringLiteral("ID"), std::nullopt}));
}

} // namespace
} // namespace vl::test
