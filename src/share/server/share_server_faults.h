#pragma once

// A script of faults for tests that use the server as their counterpart: requests to the API that
// match a rule are answered with its error (429 with Retry-After, 404, 409, 413, 507, ...), late,
// or both. Rules are tried in order; each answers `times` requests (always when absent).
//
// The JSON form (the --faults file):
//   [{"method": "PUT", "path": "^shares/[^/]+/video/parts/2$", "times": 1,
//     "status": 429, "error": "rate_limited", "retryAfter": "30", "delayMs": 500}]
// "path" is a regular expression on the path below /api/share/v1/ (still percent-encoded);
// without "status" a matching request is answered as usual after "delayMs". With "stopAt" the
// server ends there and then, as if killed, once handling that request reaches the point named:
//   [{"method": "POST", "path": "^shares/[^/]+/video/complete$", "times": 1, "stopAt": "video-joined"}]
// Points: "video-joined" (a completion's video is whole and in place, the share not yet ready) and
// "parts-removing" (the share is ready, and the first of its parts removed). With "clockAheadMs"
// the server's clock moves that far ahead before the request is answered (lapses and expiries
// seen without waiting for them):
//   [{"method": "GET", "path": "^account$", "times": 1, "clockAheadMs": 1200000}]
#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <optional>
#include <vector>

namespace vl::share::server {

struct ShareServerFault {
    // Empty: any method.
    QByteArray method;
    QRegularExpression path;
    // Requests still answered by this rule; none: every one.
    std::optional<int> times;
    // 0: the request is answered as usual, after the delay.
    int status = 0;
    QByteArray error;
    std::optional<QByteArray> retryAfter;
    int delayMs = 0;
    QByteArray stopAt;
    qint64 clockAheadMs = 0;

    bool matches(const QByteArray& method, const QString& apiPath) const;
    // The rules of a script, or none with a sentence saying what is wrong.
    static std::optional<std::vector<ShareServerFault>> parse(const QByteArray& json, QString* problem);
};

} // namespace vl::share::server
