#include "core/web_page_host.h"

#include <gtest/gtest.h>

using vl::core::WebPageHost;

TEST(WebPageHostTest, HostAndPortOfAnAddress)
{
    struct Case {
        std::optional<QString> address;
        std::optional<WebPageHost> expected;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("HTTPS://Example.COM/path?q=1"), WebPageHost{QStringLiteral("example.com"), std::nullopt}},
        {QStringLiteral("http://example.com:8080/"), WebPageHost{QStringLiteral("example.com"), 8080}},
        {QStringLiteral("https://user:secret@docs.example.org:0/x"), WebPageHost{QStringLiteral("docs.example.org"), 0}},
        {QStringLiteral("https://example.com./"), WebPageHost{QStringLiteral("example.com"), std::nullopt}},
        // Strict parsing refuses an empty label, so two final dots never reach the host.
        {QStringLiteral("https://example.com../"), std::nullopt},
        // Internationalised names in their encoded (ASCII) form.
        {QStringLiteral("https://Bücher.example/"), WebPageHost{QStringLiteral("xn--bcher-kva.example"), std::nullopt}},
        {QStringLiteral("http://[::1]:8080/"), WebPageHost{QStringLiteral("[::1]"), 8080}},
        {QStringLiteral("http://192.168.0.1/"), WebPageHost{QStringLiteral("192.168.0.1"), std::nullopt}},
        {QStringLiteral("http://:80/"), WebPageHost{QString(), 80}},
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("ftp://example.com/file"), std::nullopt},
        {QStringLiteral("file:///Users/me/page.html"), std::nullopt},
        {QStringLiteral("example"), std::nullopt},
        {QStringLiteral("example.com"), std::nullopt},
        {QStringLiteral("localhost:8080"), std::nullopt},
        {QStringLiteral("http:page"), std::nullopt},
        {QStringLiteral("https://exa mple.com/"), std::nullopt},
        {QStringLiteral("https://example.com:99999/"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.value_or(QStringLiteral("<none>")).toStdString());
        const auto host = WebPageHost::fromAddress(c.address);
        ASSERT_EQ(host.has_value(), c.expected.has_value());
        if (host) {
            EXPECT_EQ(host->host, c.expected->host);
            EXPECT_EQ(host->port, c.expected->port);
        }
    }
}

TEST(WebPageHostTest, PublicHostTest)
{
    const QString label63(63, QLatin1Char('a'));
    // 63 + 1 + 63 + 1 + 63 + 1 + 61 = 253 characters.
    const QString host253 = label63 + QLatin1Char('.') + label63 + QLatin1Char('.') + label63 + QLatin1Char('.')
                            + QString(61, QLatin1Char('b'));
    ASSERT_EQ(host253.size(), 253);
    struct Case {
        QString host;
        bool isPublic;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("example.com"), true},
        {QStringLiteral("a.b"), true},
        {QStringLiteral("web.a1b2"), true},
        {QStringLiteral("-a-.b-"), true}, // hyphens are not restricted further
        {QStringLiteral("xn--bcher-kva.example"), true},
        {host253, true},
        {host253 + QLatin1Char('b'), false},
        {label63 + QStringLiteral(".com"), true},
        {label63 + QStringLiteral("a.com"), false},
        {QString(), false},
        {QStringLiteral("localhost"), false},
        {QStringLiteral("my.localhost"), false},
        {QStringLiteral("printer.local"), false},
        {QStringLiteral("app.test"), false},
        {QStringLiteral("x.invalid"), false},
        {QStringLiteral("corp.internal"), false},
        {QStringLiteral("1.0.0.127.in-addr.arpa"), false},
        {QStringLiteral("intranet"), false},
        {QStringLiteral("192.168.0.1"), false},
        {QStringLiteral("example.123"), false},
        {QStringLiteral("example..com"), false},
        {QStringLiteral(".example.com"), false},
        {QStringLiteral("example.com."), false},
        {QStringLiteral("Example.com"), false},
        {QStringLiteral("my_host.com"), false},
        {QStringLiteral("[::1]"), false},
        {QStringLiteral("[2001:db8::1]"), false},
        {QStringLiteral("exa mple.com"), false},
        {QStringLiteral("bücher.example"), false},
        {QStringLiteral("example.com:80"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        EXPECT_EQ(WebPageHost::isPublicHost(c.host), c.isPublic);
    }
    EXPECT_EQ(WebPageHost::nonPublicNames().size(), 6u);
}

TEST(WebPageHostTest, PublicHostOfAnAddress)
{
    EXPECT_EQ(WebPageHost::publicHost(QStringLiteral("http://example.com:8080/a")), QStringLiteral("example.com"));
    EXPECT_EQ(WebPageHost::publicHost(QStringLiteral("https://News.Example.co.uk./story")),
              QStringLiteral("news.example.co.uk"));
    EXPECT_EQ(WebPageHost::publicHost(QStringLiteral("http://localhost:3000/")), std::nullopt);
    EXPECT_EQ(WebPageHost::publicHost(QStringLiteral("http://[2001:db8::1]/")), std::nullopt);
    EXPECT_EQ(WebPageHost::publicHost(QStringLiteral("http://10.0.0.1/")), std::nullopt);
    EXPECT_EQ(WebPageHost::publicHost(QStringLiteral("ftp://example.com/")), std::nullopt);
    EXPECT_EQ(WebPageHost::publicHost(std::nullopt), std::nullopt);
}
