#include "maintenance/crash_event_scrubber.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QSysInfo>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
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

// Domain endings that read as names on the network rather than as file extensions: the common
// generic ones, the names of home and company networks, and two-letter country codes except
// those that are also file extensions seen in crash texts.
const QString& domainEnding()
{
    static const QString ending = QStringLiteral(
        "(?:com|net|org|edu|gov|mil|int|info|biz|name|pro|io|dev|app|me|co|ai|cloud|online|site|xyz|tech|blog|page|"
        "shop|email|local|lan|home|internal|intranet|corp|localdomain|arpa|example|test|invalid|"
        "(?!(?:so|py|sh|md|js|ts|rs|go|cc|hh|gz|xz|bz|qm|ui|mo|po|db|pl|rb|ps|am|in|ac|ml|mm|cs|fs|vb|el|hs|ko|ld|"
        "nm|ar|la|lo|tf|h|c|o|a)(?![\\p{L}]))[a-z]{2})");
    return ending;
}

// A name as a whole word: not inside a longer word, number or name.
QString wholeWord(const QString& pattern)
{
    return QStringLiteral("(?<![\\p{L}\\p{M}\\p{N}_])") + pattern + QStringLiteral("(?![\\p{L}\\p{M}\\p{N}_])");
}

QRegularExpression compiledCaseless(const QString& pattern)
{
    QRegularExpression expression = compiled(pattern);
    expression.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
    expression.optimize();
    return expression;
}

// IPv6 addresses, with a zone, that the system reads as such: a run of hexadecimal groups and
// colons is one only then (a time, a C++ name or a MAC address is not), and it holds a digit.
QString withoutIpv6Addresses(const QString& text)
{
    if (text.count(QLatin1Char(':')) < 2)
        return text;
    static const QRegularExpression candidate = compiled(
        QStringLiteral("(?<![\\p{L}\\p{N}_:.])(?:[0-9A-Fa-f]{0,4}:){2,7}[0-9A-Fa-f]{0,4}(?:%[\\p{L}\\p{N}_.\\-]+)?"
                       "(?![\\p{L}\\p{N}_:])"));
    QString result;
    qsizetype copied = 0;
    for (auto matches = candidate.globalMatch(text); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        QString address = match.captured();
        if (const qsizetype zone = address.indexOf(QLatin1Char('%')); zone >= 0)
            address.truncate(zone);
        in6_addr parsed{};
        const bool hasDigit = std::any_of(address.begin(), address.end(), [](QChar c) { return c.isDigit(); });
        if (!hasDigit || ::inet_pton(AF_INET6, address.toLatin1().constData(), &parsed) != 1)
            continue;
        result += QStringView(text).mid(copied, match.capturedStart() - copied);
        result += QStringLiteral("<ip>");
        copied = match.capturedEnd();
    }
    if (copied == 0)
        return text;
    result += QStringView(text).mid(copied);
    return result;
}

} // namespace

CrashEventScrubber::CrashEventScrubber(const QString& home, const QString& userName, const QString& hostName)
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
        // A user at a host, without a domain ("alice@intranet"); the host starts with a letter,
        // so that "name@1.2.3" versions stay.
        {compiled(QStringLiteral("(?<![\\p{L}\\p{M}\\p{N}._%+'\\-])[\\p{L}\\p{M}\\p{N}._%+'\\-]++@"
                                 "\\p{L}[\\p{L}\\p{M}\\p{N}\\-]*(?:\\.[\\p{L}\\p{M}\\p{N}\\-]+)*")),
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
    // Network addresses: dotted IPv4 and, where the system reads it as one, IPv6.
    m_personalData.push_back(
        {compiled(QStringLiteral("(?<![\\p{L}\\p{N}_.])(?:(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){3}"
                                 "(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(?![\\p{L}\\p{N}_]|\\.[\\p{N}])")),
         QStringLiteral("<ip>")});
    // The computer's and the user's names wherever they stand, then any other bare domain name.
    QStringList hostNames;
    if (!hostName.isEmpty()) {
        hostNames.append(hostName);
        const QString shortName = hostName.section(QLatin1Char('.'), 0, 0);
        if (shortName.size() >= 2 && shortName != hostName)
            hostNames.append(shortName);
    }
    for (const QString& name : std::as_const(hostNames))
        m_personalData.push_back({compiledCaseless(wholeWord(QRegularExpression::escape(name)
                                                             + QStringLiteral("(?:\\.[\\p{L}\\p{N}\\-]+)*"))),
                                  QStringLiteral("<host>")});
    // A domain name goes whole before the user's name is looked for in it: "www.<user>-blog.net"
    // (the name replaced inside it first) no longer reads as a domain.
    m_personalData.push_back(
        {compiledCaseless(QStringLiteral("(?<![\\p{L}\\p{M}\\p{N}_.\\-/@<])(?:[\\p{L}\\p{N}](?:[\\p{L}\\p{N}\\-]*[\\p{L}\\p{N}])?\\.)+")
                          + domainEnding() + QStringLiteral("(?![\\p{L}\\p{M}\\p{N}_\\-]|\\.[\\p{L}\\p{N}])")),
         QStringLiteral("<domain>")});
    if (userName.size() >= 2)
        m_personalData.push_back(
            {compiledCaseless(wholeWord(QRegularExpression::escape(userName))), QStringLiteral("<user>")});
}

const CrashEventScrubber& CrashEventScrubber::shared()
{
    static const CrashEventScrubber scrubber(QDir::homePath(), currentUserName(), QSysInfo::machineHostName());
    return scrubber;
}

QString CrashEventScrubber::scrubPersonalData(const QString& text) const
{
    QString result = withoutIpv6Addresses(text);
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
    for (auto& [name, value] : event.tags) {
        if (name != QLatin1String("report"))
            value = scrubText(value);
    }
    for (QString& part : event.fingerprint)
        part = scrubText(part);
    for (CrashException& exception : event.exceptions) {
        exception.type = scrubPersonalData(exception.type);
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
    for (CrashBreadcrumb& crumb : event.breadcrumbs)
        crumb.message = scrubText(crumb.message);
    const auto& rules = contextRules();
    for (auto it = event.contexts.begin(); it != event.contexts.end();) {
        const auto rule = rules.find(it->first);
        if (rule == rules.end()) {
            it = event.contexts.erase(it);
            continue;
        }
        for (const QString& field : rule->second)
            it->second.remove(field);
        it->second = scrubValue(it->second).toObject();
        ++it;
    }
    return event;
}

CrashReportEvent& scrubCrashEvent(CrashReportEvent& event)
{
    return CrashEventScrubber::shared().scrub(event);
}

} // namespace vl::maintenance
