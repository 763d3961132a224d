#pragma once

// Where reports go and in what form: the destination (DSN) "https://KEY@HOST/PROJECT", and an
// event wrapped as an envelope for "POST /api/<project>/envelope/".
#include "maintenance/crash_event.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace vl::maintenance {

struct CrashReportsDSN {
    QString key;
    QString host;
    int port = -1;
    QString project;

    // Only "https://KEY@HOST[:PORT]/PROJECT": a key of letters and digits, no password, a host,
    // a project of letters, digits, "-" and "_", no further path, query or fragment. Anything else
    // counts as no destination.
    static std::optional<CrashReportsDSN> parse(const QString& text);

    QUrl envelopeURL() const;
    QString text() const;
    // The X-Sentry-Auth header value.
    QByteArray authHeader(const QString& clientVersion) const;
};

// The envelope of one event: a header line, an item header line and the event's JSON.
QByteArray makeCrashEnvelope(const CrashReportEvent& event, const CrashReportsDSN& dsn);
// The event JSON of an envelope made by makeCrashEnvelope; none when it is not one.
std::optional<QJsonObject> crashEnvelopeEvent(const QByteArray& envelope);


} // namespace vl::maintenance
