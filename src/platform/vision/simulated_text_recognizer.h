#pragma once

// A recogniser that tests script: it answers every image with the observations it was given (or
// throws the error it was given) and keeps the size and options of every image it was asked
// about. Thread-safe.
#include "platform/vision/text_recognizer.h"

#include <QSize>

#include <mutex>
#include <optional>
#include <string>

namespace vl::platform {

class SimulatedTextRecognizer final : public TextRecognizer {
public:
    struct Request {
        QSize imageSize;
        TextRecognitionOptions options;
        friend bool operator==(const Request&, const Request&) = default;
    };

    void setObservations(std::vector<TextObservation> observations);
    // Every later call throws TextRecognitionError with this message (none: answers again).
    void setFailure(std::optional<std::string> message);

    std::vector<TextObservation> recognize(const QImage& image, const TextRecognitionOptions& options) const override;

    std::vector<Request> requests() const;

private:
    mutable std::mutex m_mutex;
    std::vector<TextObservation> m_observations;
    std::optional<std::string> m_failure;
    mutable std::vector<Request> m_requests;
};

} // namespace vl::platform
