#include "recording/engine/context/recording_capture_context.h"

#include "core/web_page_host.h"
#include "support/coding.h"

#include <QJsonObject>
#include <QStringList>

namespace vl::recording {

namespace {
const QString kContextHostCharacters = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789.-");
} // namespace

bool RecordingCaptureContext::isLocalDevelopmentHost(const QString& host)
{
    if (host == QLatin1String("127.0.0.1"))
        return true;
    if (host.size() > 253)
        return false;
    for (const QChar c : host) {
        if (!kContextHostCharacters.contains(c))
            return false;
    }
    const QStringList labels = host.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    for (const QString& label : labels) {
        if (label.isEmpty() || label.size() > 63)
            return false;
    }
    if (labels.last() == QLatin1String("localhost"))
        return true;
    return labels.last() == QLatin1String("test") && labels.size() >= 2;
}

std::optional<QString> RecordingCaptureContext::developmentHost(const std::optional<QString>& address)
{
    const auto parsed = core::WebPageHost::fromAddress(address);
    if (!parsed || !isLocalDevelopmentHost(parsed->host))
        return std::nullopt;
    if (parsed->port)
        return parsed->host + QLatin1Char(':') + QString::number(*parsed->port);
    return parsed->host;
}

QJsonValue RecordingCaptureContext::toJson() const
{
    QJsonObject object;
    const auto put = [&](const char* key, const std::optional<QString>& value) {
        if (value)
            object.insert(QLatin1String(key), *value);
    };
    put("appBundleIdentifier", appBundleIdentifier);
    put("appName", appName);
    put("domain", domain);
    put("devHost", devHost);
    return object;
}

RecordingCaptureContext RecordingCaptureContext::fromJson(const QJsonValue& value)
{
    const support::Decoder decoder(value);
    const auto get = [&](const char* key) -> std::optional<QString> {
        const auto member = decoder.optionalMember(QLatin1String(key));
        if (!member)
            return std::nullopt;
        return member->string();
    };
    RecordingCaptureContext context;
    context.appBundleIdentifier = get("appBundleIdentifier");
    context.appName = get("appName");
    context.domain = get("domain");
    context.devHost = get("devHost");
    return context;
}

} // namespace vl::recording
