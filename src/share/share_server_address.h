#pragma once

// Where the share server is. No address is built in: the deployment's VLShareServiceURL (Info.json
// or the environment) is the default, and Settings › ScreenGrabs › Sharing › Server replaces it.
#include <QString>
#include <QUrl>

#include <optional>

namespace vl::platform {
class BundleInfo;
}

namespace vl::share {

// The API path below the server's own address.
inline const QString shareAPIPath = QStringLiteral("/api/share/v1");

// The base address of the share API for what the user typed or the deployment set ("https://host",
// "https://host:8443/prefix/"): https, or http to this computer only (tests, a local proxy); a host;
// no user, password, query or fragment. The API path is appended; none for anything else.
std::optional<QUrl> shareServiceAddress(const QString& serverText);

// The server text of the deployment (VLShareServiceURL), trimmed; empty when unset.
QString deployedShareServer(const platform::BundleInfo& bundle);

// Whether a host names this computer: "localhost" or a loopback address.
bool isLoopbackHost(const QString& host);

// Whether an address the server handed out may be kept, copied or opened: https (or http when the
// base itself is plain http to this computer) on the base address's host.
bool isServerPageAddress(const QUrl& address, const QUrl& base);

// The origin the computer's token belongs to: "scheme://host:port" of the base address.
QString shareServerOrigin(const QUrl& base);

} // namespace vl::share
