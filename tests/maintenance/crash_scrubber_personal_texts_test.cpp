// Personal texts leave no trace in any text field of a scrubbed event: the user's and the
// computer's names wherever they stand, bare domain names (one that holds the user's name too),
// "user@host" and IPv4 and IPv6 addresses; the texts of code
// (libraries, source files, versions) stay as they are.
#include "maintenance/crash_envelope.h"
#include "maintenance/crash_event_scrubber.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace vl::test {
namespace crash_scrubber_personal_texts {

using maintenance::CrashEventScrubber;
using maintenance::CrashReportEvent;

const CrashEventScrubber& aliceScrubber()
{
    static const CrashEventScrubber instance(QStringLiteral("/home/alice"), QStringLiteral("alice"),
                                             QStringLiteral("alice-thinkpad"));
    return instance;
}

// An event that carries `text` in every text field an envelope sends.
CrashReportEvent carrying(const QString& text)
{
    CrashReportEvent event;
    event.eventId = QUuid::createUuid();
    event.message = text;
    event.tags = {{QStringLiteral("thread"), text}};
    event.fingerprint = {text};
    maintenance::CrashException exception;
    exception.type = text;
    exception.value = text;
    exception.mechanism = maintenance::CrashMechanism{QStringLiteral("signalhandler"), text,
                                                      QJsonObject{{QStringLiteral("note"), text}}, false};
    maintenance::CrashFrame frame;
    frame.fileName = text;
    frame.function = QStringLiteral("vl::app::start()");
    exception.stacktrace = maintenance::CrashStackTrace{{frame}};
    event.exceptions.push_back(exception);
    event.breadcrumbs = {{QStringLiteral("vellumet.sync"), text}};
    event.contexts = {{QStringLiteral("os"), QJsonObject{{QStringLiteral("name"), text}}}};
    return event;
}

QString scrubbedEnvelope(const QString& text)
{
    CrashReportEvent event = carrying(text);
    aliceScrubber().scrub(event);
    const auto dsn = maintenance::CrashReportsDSN::parse(QStringLiteral("https://k@localhost/7"));
    return QString::fromUtf8(makeCrashEnvelope(event, *dsn));
}

TEST(CrashScrubberPersonalTextsTest, NoPersonalTextLeavesInAnyField)
{
    struct Case {
        const char* text;
        const char* personal; // must appear nowhere, whatever its case
    };
    const Case cases[] = {
        {"user alice logged in", "alice"},
        {"Alice's settings were reset", "alice"},
        {"ALICE", "alice"},
        {"connected to alice-thinkpad.local:631", "thinkpad"},
        {"host alice-thinkpad refused the connection", "thinkpad"},
        {"fetched www.alice-blog.net/feed.xml", "alice-blog"},
        {"fetched www.alice-blog.net/feed.xml", "blog.net"},
        {"peer 192.168.1.20 refused", "192.168"},
        {"from 10.0.0.7:8080 closed", "10.0.0.7"},
        {"bound to fe80::1c2b:3aff:fe4d:5e6f%wlp3s0", "fe80"},
        {"connect to [2001:db8::7]:443 failed", "2001:db8"},
        {"resolving smtp.familie-meier.de failed", "meier"},
        {"no route to nas.home", "nas.home"},
        {"mail to alice@intranet bounced", "intranet"},
        {"sent by carol@mailhost", "carol"},
        {"reading /home/alice/Documents/x.txt", "documents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString envelope = scrubbedEnvelope(QString::fromUtf8(c.text));
        EXPECT_FALSE(envelope.contains(QString::fromUtf8(c.personal), Qt::CaseInsensitive)) << envelope.toStdString();
    }
}

TEST(CrashScrubberPersonalTextsTest, TheTextsOfCodeStay)
{
    const char* const texts[] = {
        "at /usr/lib/x86_64-linux-gnu/libc.so.6",
        "libQt6Core.so.6",
        "src/app/main.cpp",
        "config.h.in",
        "vellumet@0.2.0",
        "org.freedesktop.DBus",
        "SIGSEGV",
        "alicesoft",
        "std::unique_ptr<vl::app::Shell>",
        "at 12:30:45",
        "Qt 6.4.2",
        "libavcodec.so.59.37.100",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(aliceScrubber().scrubText(QString::fromUtf8(text)), QString::fromUtf8(text));
    }
}

} // namespace crash_scrubber_personal_texts
} // namespace vl::test
