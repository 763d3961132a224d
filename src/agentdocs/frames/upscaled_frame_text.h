#pragma once

// The frame-text reader agent documents use: each region is read at twice its size (screen text
// is too small for the recogniser at 1×), light text on dark inverted to dark text on light, and the
// boxes moved back into the frame's pixels. Readings run on the shared thread pool, so the tiles
// of one frame are read side by side.
#include "platform/vision/text_recognizer.h"
#include "shortcuts/frame_text_reading.h"

#include <memory>

namespace vl::agentdocs {

class UpscaledFrameText final : public shortcuts::FrameTextReading {
public:
    explicit UpscaledFrameText(std::shared_ptr<const platform::TextRecognizer> recognizer);

    QCoro::Task<std::vector<shortcuts::FrameTextLine>> readLines(QImage image, QRectF region) override;

    // The same, synchronously on the calling thread.
    static std::vector<shortcuts::FrameTextLine> read(const platform::TextRecognizer& recognizer, const QImage& image,
                                                      const QRectF& region);
    // The region as it is given to the recogniser: twice the size, grey, inverted when its text is
    // light on dark.
    static QImage prepared(const QImage& crop);
    // Whether a grey region's detail (the blocks with contrast in them) lies on a dark ground.
    static bool isLightOnDark(const QImage& grey);
    // An image in grey at twice its width and height, smooth: each new pixel is three quarters of
    // the source pixel it lies in and one quarter of the next one across its nearer edge (the same
    // pixel at the image's border), down and then across, each step rounded down.
    static QImage doubled(const QImage& image);

private:
    std::shared_ptr<const platform::TextRecognizer> m_recognizer;
};

} // namespace vl::agentdocs
