#include "recording/review/recording_capture_context.h"

#include "support/coding.h"

namespace vl::recording {

namespace {

const QString kContextAppBundleIdentifier = QStringLiteral("appBundleIdentifier");
const QString kContextAppName = QStringLiteral("appName");
const QString kContextDomain = QStringLiteral("domain");
const QString kContextDevHost = QStringLiteral("devHost");

} // namespace

QJsonValue RecordingCaptureContext::toJson() const
{
    QJsonObject object;
    const auto put = [&](const QString& key, const std::optional<QString>& value) {
        if (value)
            object.insert(key, *value);
    };
    put(kContextAppBundleIdentifier, appBundleIdentifier);
    put(kContextAppName, appName);
    put(kContextDomain, domain);
    put(kContextDevHost, devHost);
    return object;
}

RecordingCaptureContext RecordingCaptureContext::fromJson(const QJsonValue& value)
{
    const support::Decoder decoder(value);
    decoder.object();
    RecordingCaptureContext context;
    context.appBundleIdentifier = decoder.decodeIfPresent<QString>(kContextAppBundleIdentifier);
    context.appName = decoder.decodeIfPresent<QString>(kContextAppName);
    context.domain = decoder.decodeIfPresent<QString>(kContextDomain);
    context.devHost = decoder.decodeIfPresent<QString>(kContextDevHost);
    return context;
}

} // namespace vl::recording
