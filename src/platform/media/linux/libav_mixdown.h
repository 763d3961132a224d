#pragma once

// The mixdown copy over libav: video packets copied, every audio track decoded, resampled to
// 48 kHz stereo, mixed at equal volume and encoded as one AAC track of an MPEG-4 file whose index
// comes first. The samples move through the sample copier, as the transcode's do: the video
// and the mix are its two pairs, pumped on its worker in the file's order.
#include "platform/media/media_system.h"

#include <QString>

#include <functional>
#include <memory>

namespace vl::platform {

// Throws MediaError; leaves no file at `to` when it fails.
void libavMixDown(const QString& from, const QString& to, const std::function<bool()>& isCancelled);

// The same mixdown of a movie still being written (the movie sink's fragmented movie), read as it
// grows; see MediaSystem::followMixdown.
std::unique_ptr<FollowedMixdown> libavFollowMixdown(const QString& from, const QString& to,
                                                   std::function<bool()> isCancelled);

} // namespace vl::platform
