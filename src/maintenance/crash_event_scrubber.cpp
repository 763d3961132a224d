#include "maintenance/crash_event_scrubber.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <pwd.h>
#include <unistd.h>

namespace vl::maintenance {

namespace {

QRegularExpression compiled(const QString& pattern)
{
    QRegularExpression expression(pattern);
    if (!expression.isValid())
        qFatal("scrubbing pattern does not compile: %s", qPrintable(expression.errorString()));
    expression.optimize();
    return expression;
}

const std::map<QString, QSet<QString>>& contextRules()
{
    static const std::map<QString, QSet<QString>> rules{
        {QStringLiteral("app"), {QStringLiteral("device_app_hash")}},
        {QStringLiteral("device"), {QStringLiteral("locale"), QStringLiteral("timezone")}},
        {QStringLiteral("os"), {}},
        {QStringLiteral("runtime"), {}},
        {QStringLiteral("trace"), {}},
        {QStringLiteral("plugins"), {}},
        {QStringLiteral("permissions"), {}},
        {QStringLiteral("report"), {}},
    };
    return rules;
}

QString currentUserName()
{
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace

CrashEventScrubber::CrashEventScrubber(const QString& home, const QString& userName)
{
    const QString name = QStringLiteral("\u201C<name>\u201D");
    m_quotedNames = {
        {compiled(QStringLiteral("[\u201C\u201E\u201D\u00AB\u2039\u00BB]\\s?[^\u201C\u201D\u201E\u00AB\u00BB\u2039\u203A\\n]*"
                                 "\\s?[\u201D\u201C\u00BB\u203A\u00AB]")),
         name},
        {compiled(QStringLiteral("\u300C[^\u300D\\n]*\u300D")), name},
        {compiled(QStringLiteral("\u05F4[^\u05F4\\n]*\u05F4")), name},
        {compiled(QStringLiteral("\"[^\"\\n]*\"")), name},
    };
    const QString rest = QStringLiteral("[^\\n\"\u201C\u201D<>]*");
    m_personalData = {
        {compiled(QStringLiteral("(?<![A-Za-z0-9+.\\-])([0-9+.\\-]*+)[A-Za-z][A-Za-z0-9+.\\-]*+://") + rest),
         QStringLiteral("\\1<url>")},
        {compiled(QStringLiteral("(?:\\G|(?<![\\p{L}\\p{M}\\p{N}._%+'\\-]))[\\p{L}\\p{M}\\p{N}._%+'\\-]++@"
                                 "[\\p{L}\\p{M}\\p{N}.\\-]+\\.\\p{L}[\\p{L}\\p{M}]+")),
         QStringLiteral("<email>")},
        {compiled(QStringLiteral("(?:/Users|/Volumes|/private|/tmp|/var/folders|/home|/root|/run/user|/media|/mnt|"
                                 "/var/tmp|/dev/shm)/")
                  + rest),
         QStringLiteral("<path>")},
        {compiled(QStringLiteral("~/") + rest), QStringLiteral("<path>")},
    };
    const QString cleanHome = QDir::cleanPath(home);
    if (!home.isEmpty() && cleanHome != QLatin1String("/"))
        m_personalData.push_back({compiled(QRegularExpression::escape(cleanHome) + QStringLiteral("(?=/|$|[\\s\"<>])") + rest),
                                  QStringLiteral("<path>")});
    if (!userName.isEmpty())
        m_personalData.push_back(
            {compiled(QStringLiteral("[^\\s\"\u201C\u201D<>]*/") + QRegularExpression::escape(userName)
                      + QStringLiteral("(?=/|$|[\\s\"<>])") + rest),
             QStringLiteral("<path>")});
}

const CrashEventScrubber& CrashEventScrubber::shared()
{
    static const CrashEventScrubber scrubber(QDir::homePath(), currentUserName());
    return scrubber;
}

QString CrashEventScrubber::scrubPersonalData(const QString& text) const
{
    QString result = text;
    for (const auto& [expression, replacement] : m_personalData)
        result.replace(expression, replacement);
    return result;
}

QString CrashEventScrubber::scrubText(const QString& text) const
{
    QString result = text;
    for (const auto& [expression, replacement] : m_quotedNames)
        result.replace(expression, replacement);
    return scrubPersonalData(result);
}

std::optional<QString> CrashEventScrubber::scrubPath(const std::optional<QString>& path) const
{
    if (!path)
        return std::nullopt;
    const QString result = scrubText(*path);
    if (result == *path)
        return path;
    return QStringLiteral("<path>/") + QFileInfo(*path).fileName();
}

QJsonValue CrashEventScrubber::scrubValue(const QJsonValue& value) const
{
    if (value.isString())
        return scrubText(value.toString());
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue& element : value.toArray())
            array.append(scrubValue(element));
        return array;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = scrubValue(it.value());
        return object;
    }
    return value;
}

void CrashEventScrubber::scrubFrames(std::optional<CrashStackTrace>& trace) const
{
    if (!trace)
        return;
    for (CrashFrame& frame : trace->frames) {
        frame.imagePath = scrubPath(frame.imagePath);
        if (frame.fileName)
            frame.fileName = scrubText(*frame.fileName);
        frame.contextLine.reset();
        frame.preContext.clear();
        frame.postContext.clear();
        frame.variables.reset();
    }
}

CrashReportEvent& CrashEventScrubber::scrub(CrashReportEvent& event) const
{
    event.serverName.reset();
    event.request.reset();
    event.extra.reset();
    event.error.reset();
    if (event.user && event.user->id)
        event.user = CrashUser{event.user->id, std::nullopt};
    else
        event.user.reset();
    if (event.message) {
        const auto report = event.tags.find(QStringLiteral("report"));
        const bool problem = report != event.tags.end() && report->second == QLatin1String("problem");
        event.message = problem ? scrubPersonalData(*event.message) : scrubText(*event.message);
    }
    for (CrashException& exception : event.exceptions) {
        if (exception.value)
            exception.value = scrubText(*exception.value);
        if (exception.mechanism) {
            if (exception.mechanism->description)
                exception.mechanism->description = scrubText(*exception.mechanism->description);
            if (exception.mechanism->data)
                exception.mechanism->data = scrubValue(*exception.mechanism->data).toObject();
        }
        scrubFrames(exception.stacktrace);
    }
    for (CrashThread& thread : event.threads)
        scrubFrames(thread.stacktrace);
    scrubFrames(event.stacktrace);
    for (CrashDebugImage& image : event.debugImages)
        image.codeFile = scrubPath(image.codeFile);
    std::erase_if(event.breadcrumbs,
                  [](const CrashBreadcrumb& crumb) { return !crumb.category.startsWith(QLatin1String("vellumet.")); });
    const auto& rules = contextRules();
    for (auto it = event.contexts.begin(); it != event.contexts.end();) {
        const auto rule = rules.find(it->first);
        if (rule == rules.end()) {
            it = event.contexts.erase(it);
            continue;
        }
        for (const QString& field : rule->second)
            it->second.remove(field);
        ++it;
    }
    return event;
}

CrashReportEvent& scrubCrashEvent(CrashReportEvent& event)
{
    return CrashEventScrubber::shared().scrub(event);
}

} // namespace vl::maintenance
