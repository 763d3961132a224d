#pragma once

// The frame-text reader over the platform's text recogniser: crops the frame to the region, reads
// it accurately with automatic language detection, and moves each line's box back into the whole
// frame's pixels. The reading runs on the shared background thread pool, never on the main
// thread; it keeps no state, so several regions may be read at once.
#include "shortcuts/frame_text_reading.h"

#include "platform/vision/text_recognizer.h"

#include <memory>

namespace vl::shortcuts {

class VisionFrameText final : public FrameTextReading {
public:
    // `recognizer` must be callable from any thread.
    explicit VisionFrameText(std::shared_ptr<const platform::TextRecognizer> recognizer);

    // Resumes on the calling thread (which must run an event loop). A region that shares no
    // pixel with the image gives no lines without asking the recogniser.
    QCoro::Task<std::vector<FrameTextLine>> readLines(QImage image, QRectF region) override;

    // The same work, synchronously on the calling thread.
    static std::vector<FrameTextLine> read(const platform::TextRecognizer& recognizer, const QImage& image,
                                           const QRectF& region);
    // The options every read uses: accurate, with automatic language detection.
    static platform::TextRecognitionOptions options();

private:
    std::shared_ptr<const platform::TextRecognizer> m_recognizer;
};

} // namespace vl::shortcuts
