#pragma once

// Turns picked moments into frame images and their text: each frame decoded exactly at its time
// from its display's movie, its text read tile by tile (the tiles of one frame at once), written as
// a JPEG (quality 80, longer side at most 1,672 pixels) into the document's frames folder.
#include "agentdocs/frame_reading.h"
#include "platform/media/media_system.h"
#include "shortcuts/frame_text_reading.h"
#include "support/cancellation_token.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace vl::agentdocs {

// Frames were picked and not one could be read.
class FrameExtractionFailure : public std::runtime_error {
public:
    FrameExtractionFailure() : std::runtime_error("no frame read") {}
};

class FrameExtractor {
public:
    // Frames above this are skipped rather than decoded.
    static constexpr double largestFramePixels = 100e6;
    static constexpr int largestJpegSide = 1672;

    FrameExtractor(std::shared_ptr<shortcuts::FrameTextReading> text, std::shared_ptr<platform::MediaSystem> media);

    // `videos`: every display's movie in display order (display p + 1 at position p). Throws
    // FrameExtractionFailure, AgentDocumentCancelled, or foundation::FileError of a JPEG write.
    QCoro::Task<FrameReading> read(QList<PickedFrame> frames, QStringList videos, QString folder,
                                   support::CancellationToken cancel = {}) const;

    // The lines of every tile, merged; throws when every tile's reading failed.
    QCoro::Task<QList<FrameTextLine>> readText(QImage image, support::CancellationToken cancel = {}) const;

    static std::optional<QByteArray> jpegData(const QImage& image);
    static std::optional<FramePixelSize> jpegPixelSize(const QByteArray& bytes);

private:
    std::shared_ptr<shortcuts::FrameTextReading> m_text;
    std::shared_ptr<platform::MediaSystem> m_media;
};

} // namespace vl::agentdocs
