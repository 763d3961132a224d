#pragma once

// The review window of finished takes as ScreenGrabs runs it: one review flow, told of every take
// by the recording controller, stepped aside before a new take, quiet while recording is off, and
// reopening the tab's recordings. Its player and frame reader come from the media module, so the
// program itself maps no libav.
//
// Main thread only.
#include "foundation/front_app_handoff.h"
#include "platform/media/frame_reader.h"
#include "platform/media/movie_player.h"
#include "recording/engine/context/recording_capture_context_reader.h"
#include "recording/review/recording_review_flow.h"

#include <functional>
#include <memory>

namespace vl::core {
class ScreenshotClipboard;
}

namespace vl::screengrabs {

class ScreengrabHistory;
class ScreengrabsRecordingsLibrary;

struct ScreengrabsReviewParts {
    // False: reviews are saved but no window shows and no player is made.
    bool showsWindow = false;
    std::shared_ptr<platform::Pasteboard> pasteboard;
    core::ScreenshotClipboard* clipboard = nullptr;
    foundation::FrontAppHandoff front = foundation::FrontAppHandoff::inert();
    foundation::AppTrash trash = foundation::AppTrash::inert();
    recording::RecordingCaptureContextReader context = recording::RecordingCaptureContextReader::none();
    std::shared_ptr<ScreengrabsRecordingsLibrary> library;
    ScreengrabHistory* history = nullptr;
    // The repository links file.
    QString repositoriesFile;
    platform::MoviePlayerFactory makePlayer;
    std::function<std::unique_ptr<platform::FrameReader>(const QString& file)> openReader;
};

// The flow with its window services and its history hooks; the export runs through the media
// module's transcoder and mixdown.
std::shared_ptr<recording::RecordingReviewFlow> makeScreengrabsReviewFlow(ScreengrabsReviewParts parts);

} // namespace vl::screengrabs
