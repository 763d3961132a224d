#include "maintenance/crash_envelope.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace vl::maintenance {

std::optional<CrashReportsDSN> CrashReportsDSN::parse(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral(
        R"(^https://([A-Za-z0-9]+)@([A-Za-z0-9](?:[A-Za-z0-9.\-]*[A-Za-z0-9])?)(?::([0-9]{1,5}))?/([A-Za-z0-9_\-]+)/?$)"));
    const auto match = shape.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    CrashReportsDSN dsn;
    dsn.key = match.captured(1);
    dsn.host = match.captured(2).toLower();
    if (!match.captured(3).isEmpty()) {
        dsn.port = match.captured(3).toInt();
        if (dsn.port < 1 || dsn.port > 65535)
            return std::nullopt;
    }
    dsn.project = match.captured(4);
    return dsn;
}

QUrl CrashReportsDSN::envelopeURL() const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPort(port);
    url.setPath(QStringLiteral("/api/%1/envelope/").arg(project));
    return url;
}

QString CrashReportsDSN::text() const
{
    return QStringLiteral("https://%1@%2%3/%4")
        .arg(key, host, port > 0 ? QStringLiteral(":%1").arg(port) : QString(), project);
}

QByteArray CrashReportsDSN::authHeader(const QString& clientVersion) const
{
    return QStringLiteral("Sentry sentry_version=7, sentry_client=vellumet/%1, sentry_key=%2")
        .arg(clientVersion, key)
        .toUtf8();
}

QString CrashReportEvent::levelName(Level level)
{
    switch (level) {
    case Level::debug: return QStringLiteral("debug");
    case Level::info: return QStringLiteral("info");
    case Level::warning: return QStringLiteral("warning");
    case Level::error: return QStringLiteral("error");
    case Level::fatal: return QStringLiteral("fatal");
    }
    return QStringLiteral("error");
}

namespace {

QString hexAddress(quint64 address)
{
    return QStringLiteral("0x") + QString::number(address, 16);
}

QJsonObject stackTraceJson(const CrashStackTrace& trace)
{
    QJsonArray frames;
    for (const CrashFrame& frame : trace.frames) {
        QJsonObject object{{QStringLiteral("instruction_addr"), hexAddress(frame.instructionAddress)}};
        if (frame.imagePath)
            object.insert(QStringLiteral("package"), *frame.imagePath);
        if (frame.fileName)
            object.insert(QStringLiteral("filename"), *frame.fileName);
        if (frame.function)
            object.insert(QStringLiteral("function"), *frame.function);
        if (frame.line)
            object.insert(QStringLiteral("lineno"), *frame.line);
        if (frame.contextLine)
            object.insert(QStringLiteral("context_line"), *frame.contextLine);
        if (!frame.preContext.isEmpty())
            object.insert(QStringLiteral("pre_context"), QJsonArray::fromStringList(frame.preContext));
        if (!frame.postContext.isEmpty())
            object.insert(QStringLiteral("post_context"), QJsonArray::fromStringList(frame.postContext));
        if (frame.variables)
            object.insert(QStringLiteral("vars"), *frame.variables);
        frames.append(object);
    }
    return {{QStringLiteral("frames"), frames}};
}

} // namespace

QJsonObject CrashReportEvent::toJson() const
{
    QJsonObject object{
        {QStringLiteral("event_id"), QString::fromLatin1(eventId.toByteArray(QUuid::Id128))},
        {QStringLiteral("timestamp"), timestamp},
        {QStringLiteral("level"), levelName(level)},
        {QStringLiteral("platform"), QStringLiteral("native")},
    };
    if (!environment.isEmpty())
        object.insert(QStringLiteral("environment"), environment);
    if (release)
        object.insert(QStringLiteral("release"), *release);
    if (message)
        object.insert(QStringLiteral("message"), QJsonObject{{QStringLiteral("formatted"), *message}});
    QJsonObject tagObject;
    for (const auto& [key, value] : tags)
        tagObject.insert(key, value);
    if (!tagObject.isEmpty())
        object.insert(QStringLiteral("tags"), tagObject);
    if (!fingerprint.isEmpty())
        object.insert(QStringLiteral("fingerprint"), QJsonArray::fromStringList(fingerprint));
    QJsonObject contextObject;
    for (const auto& [key, value] : contexts)
        contextObject.insert(key, value);
    if (!contextObject.isEmpty())
        object.insert(QStringLiteral("contexts"), contextObject);
    if (user) {
        QJsonObject userObject;
        if (user->id)
            userObject.insert(QStringLiteral("id"), *user->id);
        if (user->email)
            userObject.insert(QStringLiteral("email"), *user->email);
        object.insert(QStringLiteral("user"), userObject);
    }
    if (serverName)
        object.insert(QStringLiteral("server_name"), *serverName);
    if (request)
        object.insert(QStringLiteral("request"), *request);
    if (extra)
        object.insert(QStringLiteral("extra"), *extra);
    if (!exceptions.empty()) {
        QJsonArray values;
        for (const CrashException& exception : exceptions) {
            QJsonObject value{{QStringLiteral("type"), exception.type}};
            if (exception.value)
                value.insert(QStringLiteral("value"), *exception.value);
            if (exception.mechanism) {
                QJsonObject mechanism{{QStringLiteral("type"), exception.mechanism->type},
                                      {QStringLiteral("handled"), exception.mechanism->handled}};
                if (exception.mechanism->description)
                    mechanism.insert(QStringLiteral("description"), *exception.mechanism->description);
                if (exception.mechanism->data)
                    mechanism.insert(QStringLiteral("data"), *exception.mechanism->data);
                value.insert(QStringLiteral("mechanism"), mechanism);
            }
            if (exception.stacktrace)
                value.insert(QStringLiteral("stacktrace"), stackTraceJson(*exception.stacktrace));
            values.append(value);
        }
        object.insert(QStringLiteral("exception"), QJsonObject{{QStringLiteral("values"), values}});
    }
    if (!threads.empty()) {
        QJsonArray values;
        for (const CrashThread& thread : threads) {
            QJsonObject value{{QStringLiteral("id"), thread.id}, {QStringLiteral("crashed"), thread.crashed}};
            if (thread.stacktrace)
                value.insert(QStringLiteral("stacktrace"), stackTraceJson(*thread.stacktrace));
            values.append(value);
        }
        object.insert(QStringLiteral("threads"), QJsonObject{{QStringLiteral("values"), values}});
    }
    if (stacktrace)
        object.insert(QStringLiteral("stacktrace"), stackTraceJson(*stacktrace));
    if (!debugImages.empty()) {
        QJsonArray images;
        for (const CrashDebugImage& image : debugImages) {
            QJsonObject value{{QStringLiteral("type"), QStringLiteral("elf")},
                              {QStringLiteral("debug_id"), image.debugId},
                              {QStringLiteral("code_id"), image.codeId},
                              {QStringLiteral("image_addr"), hexAddress(image.imageAddress)},
                              {QStringLiteral("image_size"), static_cast<qint64>(image.imageSize)}};
            if (image.codeFile)
                value.insert(QStringLiteral("code_file"), *image.codeFile);
            images.append(value);
        }
        object.insert(QStringLiteral("debug_meta"), QJsonObject{{QStringLiteral("images"), images}});
    }
    if (!breadcrumbs.empty()) {
        QJsonArray values;
        for (const CrashBreadcrumb& crumb : breadcrumbs)
            values.append(QJsonObject{{QStringLiteral("category"), crumb.category},
                                      {QStringLiteral("message"), crumb.message}});
        object.insert(QStringLiteral("breadcrumbs"), QJsonObject{{QStringLiteral("values"), values}});
    }
    return object;
}

QByteArray makeCrashEnvelope(const CrashReportEvent& event, const CrashReportsDSN& dsn)
{
    const QByteArray payload = QJsonDocument(event.toJson()).toJson(QJsonDocument::Compact);
    const QJsonObject header{
        {QStringLiteral("event_id"), QString::fromLatin1(event.eventId.toByteArray(QUuid::Id128))},
        {QStringLiteral("dsn"), dsn.text()},
        {QStringLiteral("sent_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
    };
    const QJsonObject itemHeader{{QStringLiteral("type"), QStringLiteral("event")},
                                 {QStringLiteral("length"), payload.size()}};
    return QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n'
        + QJsonDocument(itemHeader).toJson(QJsonDocument::Compact) + '\n' + payload + '\n';
}

std::optional<QJsonObject> crashEnvelopeEvent(const QByteArray& envelope)
{
    const QList<QByteArray> lines = envelope.split('\n');
    if (lines.size() < 3)
        return std::nullopt;
    const QJsonObject item = QJsonDocument::fromJson(lines[1]).object();
    if (item.value(QStringLiteral("type")).toString() != QLatin1String("event"))
        return std::nullopt;
    const QJsonDocument event = QJsonDocument::fromJson(lines[2]);
    if (!event.isObject())
        return std::nullopt;
    return event.object();
}

} // namespace vl::maintenance
