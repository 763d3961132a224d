#pragma once
// The edit transcoder over libavformat, libavcodec (libx264, AAC), libswscale and libswresample.
#include "platform/media/edit_transcoding.h"

namespace vl::platform {

class LibavEditTranscoder final : public EditTranscoding {
public:
    MovieDescription describe(const QString& file) override;
    EditTranscodeResult transcode(const EditTranscodeRequest& request) override;
    QImage firstFrame(const QString& file, QSize bound) override;
};

} // namespace vl::platform
