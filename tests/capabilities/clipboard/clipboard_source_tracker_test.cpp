// Where a copy came from: the two samples of the front application, the writer's own marker,
// the page domain from a browser's address types, and the two query matchers.
#include "capabilities/clipboard/clipboard_image_payload.h"
#include "capabilities/clipboard/clipboard_pasteboard_types.h"
#include "capabilities/clipboard/clipboard_source_tracker.h"

#include <gtest/gtest.h>

using vl::clipboard::ClipboardImagePayload;
using vl::clipboard::ClipboardSourceApp;
using vl::clipboard::ClipboardSourceAppReader;
using vl::clipboard::ClipboardSourceTracker;
using vl::platform::PasteboardItem;
using Sample = ClipboardSourceTracker::Sample;

namespace {

const ClipboardSourceApp appA{QStringLiteral("org.example.A"), QStringLiteral("Alpha")};
const ClipboardSourceApp appB{QStringLiteral("org.example.B"), QStringLiteral("Beta")};

} // namespace

TEST(ClipboardSourceTracker, SampledApplicationTable)
{
    struct Case {
        std::optional<Sample> latest, previous;
        std::optional<ClipboardSourceApp> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, Sample{appA, 100.0}, appA},
        {Sample{appB, 100.45}, std::nullopt, appB},
        {Sample{appB, 100.45}, Sample{std::nullopt, 100.0}, appB},
        {Sample{appA, 100.45}, Sample{appA, 100.0}, appA},
        {Sample{appB, 100.45}, Sample{appA, 100.0}, appA},
        {Sample{appB, 101.0}, Sample{appA, 100.0}, appA},
        {Sample{appB, 101.5}, Sample{appA, 100.0}, appB},
        {Sample{std::nullopt, 100.45}, Sample{appA, 100.0}, appA},
    };
    int index = 0;
    for (const Case& c : cases)
        EXPECT_EQ(ClipboardSourceTracker::sampledApp(c.latest, c.previous), c.expected) << "case " << index++;
}

TEST(ClipboardSourceTracker, RecordsSamplesAndTheWritersMarkerWins)
{
    std::optional<ClipboardSourceApp> front = appA;
    double uptime = 100.0;
    ClipboardSourceAppReader reader;
    reader.frontmost = [&] { return front; };
    reader.uptime = [&] { return uptime; };
    reader.application = [](const QString& identifier) -> std::optional<ClipboardSourceApp> {
        if (identifier == QLatin1String("org.example.Writer"))
            return ClipboardSourceApp{identifier, QStringLiteral("Writer")};
        return std::nullopt;
    };
    ClipboardSourceTracker tracker(reader);
    tracker.recordSample();
    front = appB;
    uptime = 100.45;
    tracker.recordSample();
    EXPECT_EQ(tracker.previous(), (Sample{appA, 100.0}));
    const PasteboardItem plain = PasteboardItem::text(QStringLiteral("x"));
    EXPECT_EQ(tracker.sourceApp(plain), appA);

    PasteboardItem marked = plain;
    marked.setData(QStringLiteral("org.nspasteboard.source"), " org.example.Writer\n");
    EXPECT_EQ(tracker.sourceApp(marked)->name, QStringLiteral("Writer"));
    marked.setData(QStringLiteral("org.nspasteboard.source"), "  \n");
    EXPECT_EQ(tracker.sourceApp(marked), std::nullopt);

    tracker.forgetSamples();
    EXPECT_EQ(tracker.latest(), std::nullopt);
    EXPECT_EQ(tracker.sourceApp(plain), std::nullopt);
}

// The program the desktop names as the owner of the contents beats the samples of the front
// window; a writer's own marker still comes first. An owner without a name gives none.
TEST(ClipboardSourceTracker, TheOwnerOfTheContentsBeatsTheFrontWindow)
{
    ClipboardSourceAppReader reader;
    reader.frontmost = [] { return appA; };
    reader.uptime = [] { return 100.0; };
    reader.application = [](const QString& identifier) -> std::optional<ClipboardSourceApp> {
        return ClipboardSourceApp{identifier, QStringLiteral("Writer")};
    };
    ClipboardSourceTracker tracker(reader);
    tracker.recordSample();
    vl::platform::RunningApplication owner;
    owner.pid = 77;
    owner.name = QStringLiteral("Terminal");
    owner.bundleIdentifier = QStringLiteral("org.example.Terminal");
    const PasteboardItem plain = PasteboardItem::text(QStringLiteral("x"));
    EXPECT_EQ(tracker.sourceApp(plain, owner), (ClipboardSourceApp{QStringLiteral("org.example.Terminal"),
                                                                   QStringLiteral("Terminal")}));
    owner.bundleIdentifier.clear();
    EXPECT_EQ(tracker.sourceApp(plain, owner), (ClipboardSourceApp{std::nullopt, QStringLiteral("Terminal")}));
    PasteboardItem marked = plain;
    marked.setData(QStringLiteral("org.nspasteboard.source"), "org.example.Writer");
    EXPECT_EQ(tracker.sourceApp(marked, owner)->name, QStringLiteral("Writer"));
    owner.name.clear();
    EXPECT_EQ(tracker.sourceApp(plain, owner), std::nullopt);
    EXPECT_EQ(tracker.sourceApp(plain), appA);
}

TEST(ClipboardSourceTracker, PageDomainFromBrowserTypes)
{
    struct Case {
        QString type;
        QByteArray data;
        std::optional<QString> expected;
    };
    QByteArray utf16;
    for (QChar c : QStringLiteral("https://Docs.Example.org/page\nTitle"))
        utf16.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    const Case cases[] = {
        {QStringLiteral("chromium/x-source-url"), "https://WWW.Example.COM/a", QStringLiteral("www.example.com")},
        {QStringLiteral("text/x-moz-url-priv"), utf16, QStringLiteral("docs.example.org")},
        {QStringLiteral("text/x-moz-url-priv"), "https://news.example.co.uk/x", QStringLiteral("news.example.co.uk")},
        {QStringLiteral("chromium/x-source-url"), "http://localhost:8080/", std::nullopt},
        {QStringLiteral("chromium/x-source-url"), "file:///etc/passwd", std::nullopt},
        {QStringLiteral("text/html"), "https://example.org/", std::nullopt},
    };
    for (const Case& c : cases) {
        PasteboardItem item = PasteboardItem::text(QStringLiteral("x"));
        item.setData(c.type, c.data);
        EXPECT_EQ(ClipboardSourceTracker::sourceDomain(item), c.expected) << c.data.constData();
    }
}

TEST(ClipboardSourceTracker, MatchesAtWordStart)
{
    struct Case {
        const char* query;
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {"map", "MapMaker Studio", true},   {"maker", "MapMaker Studio", true}, {"studio", "MapMaker Studio", true},
        {"aker", "MapMaker Studio", false}, {"notes", "Quick Notes Editor", true}, {"", "Quick", false},
        {"q", "", false},                   {"x", "Top3x", true},               {"3x", "Top3x", false},
        {"k n", "Quick Notes", false},      {"quick n", "Quick Notes", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipboardSourceTracker::matchesAtWordStart(QString::fromUtf8(c.query), QString::fromUtf8(c.text)),
                  c.expected)
            << c.query << " / " << c.text;
}

TEST(ClipboardSourceTracker, DomainMatches)
{
    struct Case {
        const char* query;
        const char* domain;
        bool expected;
    };
    const Case cases[] = {
        {"docs", "docs.example.org", true},   {"example", "docs.example.org", true},
        {"example.o", "docs.example.org", true}, {"org", "docs.example.org", false},
        {"co", "example.co.uk", false},       {"example", "news.example.co.uk", true},
        {"EXAMPLE", "example.org", true},     {"www", "www.example.org", false},
        {"www.e", "www.example.org", true},   {"example", "www.example.org", true},
        {"", "example.org", false},           {"localhost", "localhost", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipboardSourceTracker::domainMatches(QString::fromUtf8(c.query), QString::fromUtf8(c.domain)),
                  c.expected)
            << c.query << " / " << c.domain;
}

TEST(ClipboardImagePayload, TakesTheFirstNonEmptyKindInOrder)
{
    PasteboardItem both;
    both.setData(QStringLiteral("image/tiff"), "TIFF");
    both.setData(QStringLiteral("image/png"), "PNG");
    EXPECT_EQ(ClipboardImagePayload::read(both),
              (ClipboardImagePayload{"PNG", QStringLiteral("public.png"), QStringLiteral("png")}));
    PasteboardItem emptyJpeg;
    emptyJpeg.setData(QStringLiteral("image/jpeg"), "");
    emptyJpeg.setData(QStringLiteral("image/tiff"), "TIFF");
    EXPECT_EQ(ClipboardImagePayload::read(emptyJpeg)->type, QStringLiteral("public.tiff"));
    EXPECT_EQ(ClipboardImagePayload::read(PasteboardItem::text(QStringLiteral("x"))), std::nullopt);
}
