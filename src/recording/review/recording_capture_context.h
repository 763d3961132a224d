#pragma once
// The application and web page in front when a take began, as the review records it.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace vl::recording {

struct RecordingCaptureContext {
    std::optional<QString> appBundleIdentifier;
    std::optional<QString> appName;
    std::optional<QString> domain;
    // Host name, with ":" and the port when there is one.
    std::optional<QString> devHost;

    // An object holding only the known fields.
    QJsonValue toJson() const;
    // Unknown keys are ignored; a known key that is not a string fails (support::DecodingError).
    static RecordingCaptureContext fromJson(const QJsonValue& value);
    friend bool operator==(const RecordingCaptureContext&, const RecordingCaptureContext&) = default;
};

} // namespace vl::recording
