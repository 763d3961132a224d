#include "share/server/share_server_faults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vl::share::server {

bool ShareServerFault::matches(const QByteArray& requestMethod, const QString& apiPath) const
{
    if (times && *times <= 0)
        return false;
    if (!method.isEmpty() && method != requestMethod)
        return false;
    return path.match(apiPath).hasMatch();
}

std::optional<std::vector<ShareServerFault>> ShareServerFault::parse(const QByteArray& json, QString* problem)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        *problem = QStringLiteral("The fault script is not a JSON array.");
        return std::nullopt;
    }
    std::vector<ShareServerFault> faults;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject rule = value.toObject();
        ShareServerFault fault;
        fault.method = rule.value(QStringLiteral("method")).toString().toLatin1();
        fault.path = QRegularExpression(rule.value(QStringLiteral("path")).toString());
        if (!value.isObject() || !fault.path.isValid()) {
            *problem = QStringLiteral("Rule %1 of the fault script is not an object with a valid \"path\".")
                           .arg(faults.size() + 1);
            return std::nullopt;
        }
        if (rule.contains(QStringLiteral("times")))
            fault.times = rule.value(QStringLiteral("times")).toInt();
        fault.status = rule.value(QStringLiteral("status")).toInt();
        fault.error = rule.value(QStringLiteral("error")).toString().toUtf8();
        if (rule.contains(QStringLiteral("retryAfter"))) {
            const QJsonValue after = rule.value(QStringLiteral("retryAfter"));
            fault.retryAfter = after.isString() ? after.toString().toUtf8() : QByteArray::number(after.toInteger());
        }
        fault.delayMs = rule.value(QStringLiteral("delayMs")).toInt();
        fault.stopAt = rule.value(QStringLiteral("stopAt")).toString().toLatin1();
        fault.clockAheadMs = rule.value(QStringLiteral("clockAheadMs")).toInteger();
        if ((fault.status != 0 && (fault.status < 100 || fault.status > 599)) || fault.delayMs < 0
            || fault.clockAheadMs < 0) {
            *problem = QStringLiteral("Rule %1 of the fault script has a status or delay out of range.")
                           .arg(faults.size() + 1);
            return std::nullopt;
        }
        faults.push_back(std::move(fault));
    }
    return faults;
}

} // namespace vl::share::server
