#include "platform/vision/simulated_text_recognizer.h"

namespace vl::platform {

void SimulatedTextRecognizer::setObservations(std::vector<TextObservation> observations)
{
    std::lock_guard lock(m_mutex);
    m_observations = std::move(observations);
}

void SimulatedTextRecognizer::setFailure(std::optional<std::string> message)
{
    std::lock_guard lock(m_mutex);
    m_failure = std::move(message);
}

std::vector<TextObservation> SimulatedTextRecognizer::recognize(const QImage& image,
                                                                const TextRecognitionOptions& options) const
{
    std::lock_guard lock(m_mutex);
    m_requests.push_back({image.size(), options});
    if (m_failure)
        throw TextRecognitionError(*m_failure);
    return m_observations;
}

std::vector<SimulatedTextRecognizer::Request> SimulatedTextRecognizer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

} // namespace vl::platform
