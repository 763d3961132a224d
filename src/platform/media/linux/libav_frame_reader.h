#pragma once

// The frame reader over libav: demux, decode forward, scale to BGRA through libswscale.
#include "platform/media/frame_reader.h"

#include <QString>

#include <memory>

namespace vl::platform {

// Throws MediaError when the file has no decodable video stream.
std::unique_ptr<FrameReader> openLibavFrameReader(const QString& file);

} // namespace vl::platform
