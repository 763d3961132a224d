#pragma once

// What the user was looking at when a take was made: the front application and, for a web
// browser, the public site or local development server its page came from (never the address
// itself). Stored in the review record of a take's meta.json under "context".
#include <QJsonValue>
#include <QString>

#include <optional>

namespace vl::recording {

struct RecordingCaptureContext {
    // The front application's desktop id and its name; absent when none or empty.
    std::optional<QString> appBundleIdentifier;
    std::optional<QString> appName;
    // The page's public host: lower case, no trailing dot, no port.
    std::optional<QString> domain;
    // The page's local development host, with ":" and the port when the address has one; only
    // without a public domain.
    std::optional<QString> devHost;

    static RecordingCaptureContext empty() { return {}; }

    // The devHost of a page address: none unless the host is a local development host.
    static std::optional<QString> developmentHost(const std::optional<QString>& address);
    // "127.0.0.1", or a well-formed host ending in "localhost", or in "test" after another label.
    static bool isLocalDevelopmentHost(const QString& host);

    // An object with the present members only; a missing member reads as absent.
    QJsonValue toJson() const;
    static RecordingCaptureContext fromJson(const QJsonValue& value);

    friend bool operator==(const RecordingCaptureContext&, const RecordingCaptureContext&) = default;
};

} // namespace vl::recording
