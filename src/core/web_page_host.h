#pragma once

// The host and port of a web page's address, and whether a host looks like a public internet
// domain. The clipboard history records a copy's page domain with it, the recording engine the
// front browser page's. Addresses that are not web addresses, and local, numeric or reserved
// hosts, give no public host.
#include <QString>

#include <optional>
#include <set>

namespace vl::core {

struct WebPageHost {
    QString host;            // lower-cased, encoded (IDN as ASCII), without one trailing dot
    std::optional<int> port; // the address's explicit port

    // The host of an "http" or "https" address (scheme in any case); none for no address, one
    // that does not parse strictly, another scheme or no host. An IPv6 host keeps its brackets.
    // An empty host (as in "http://:80/") is returned; the public test refuses it.
    static std::optional<WebPageHost> fromAddress(const std::optional<QString>& address);

    // True when the host looks like a public domain: at most 253 characters, only lower-case
    // letters, digits, dots and hyphens, at least two labels of 1 to 63 characters, and a last
    // label that is neither all digits nor one of nonPublicNames().
    static bool isPublicHost(const QString& host);

    // The host of the address when it is public (the port is dropped), else none.
    static std::optional<QString> publicHost(const std::optional<QString>& address);

    // The only characters a public host may contain.
    static const QString& hostCharacters();
    // Last labels that are never public: localhost, local, test, invalid, internal, arpa.
    static const std::set<QString>& nonPublicNames();

    friend bool operator==(const WebPageHost&, const WebPageHost&) = default;
};

} // namespace vl::core
