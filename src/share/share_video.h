#pragma once

// The video a share uploads: the shared display's movie (its mixdown when it has one) re-encoded
// into one compact H.264 MPEG-4 file, at most 2560 pixels on its long side and 30 frames a second,
// with all its sound summed into one AAC stereo track. The file is made in a hidden working folder
// beside the output and moved into place only when it is complete and its source has not changed
// meanwhile. Blocking: run it off the main thread.
#include "agentdocs/agent_document_recording.h"
#include "share/share_upload.h"

#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace vl::foundation {
class FileManager;
}

namespace vl::platform {
struct MovieDescription;
struct MovieReencodeRequest;
} // namespace vl::platform

namespace vl::recording {
class RecordingExportCancellation;
}

namespace vl::share {

struct ShareVideoEncoder {
    // Size, frame rate and duration of a movie; throws MediaError.
    std::function<platform::MovieDescription(const QString& movie)> describe;
    // Throws MediaError (a MediaFileError with ENOSPC for a full disk).
    std::function<void(const platform::MovieReencodeRequest& request)> reencode;

    // Both through the media module, opened on first use.
    static ShareVideoEncoder system();
};

namespace ShareVideoExport {

inline const QString label = QStringLiteral("vellumet.screengrabs.share-export");
inline constexpr int longestSide = 2560;
inline constexpr int highestFrameRate = 30;
inline constexpr qint64 videoBitRate = 8'000'000;
inline constexpr int audioBitRate = 192'000;

// The display whose video is shared: the recording's main display, else its first; none without
// displays.
std::optional<agentdocs::AgentDocumentRecording::Display> sharedDisplay(const agentdocs::AgentDocumentRecording& recording);

// "<folder of output>/.<output's name without extension>.partial".
QString workingFolder(const QString& output);

// The output size of a movie of that size: the long side kept to 2560, each side even and at
// least 2 (3024 × 1964 → 2560 × 1662, 1921 × 1081 → 1920 × 1080, 5 × 3 → 4 × 2).
QSize outputSize(QSize source);

// Re-encodes the recording's shared display into `output`. Throws RecordingExportError; leaves no
// working folder behind, and touches an existing output only when the new one replaces it.
// `progress` is called on the copying thread while encoding, and with 1 once the file is in place.
ShareVideo run(const QString& recordingFolder, const QString& output, foundation::FileManager& files,
               recording::RecordingExportCancellation& cancellation, const std::function<void(double)>& progress,
               const ShareVideoEncoder& encoder);

} // namespace ShareVideoExport

// The upload engine's export: the re-encode on a thread of its own, cancelled with the run.
ShareUpload::ExportVideo reencodingExport(ShareVideoEncoder encoder = ShareVideoEncoder::system());

} // namespace vl::share
