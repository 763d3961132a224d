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
namespace vl::platform {
class Workspace;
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
    // Fills the flow's agent-document and share closures (unset: no agent documents, the export
    // and the Trash as they are).
    std::function<void(recording::RecordingReviewFlowHooks&)> agentDocuments;
    // What the review window asks about a take's agent document and share link (unset: the window
    // offers neither).
    std::function<recording::RecordingAgentDocument()> agentDocument;
    // The launch sweep's export recovery of one recordings folder, on a worker (unset: the
    // recovery of subsystem 17 over the standard file manager).
    std::function<recording::RecordingExportRecovery(const QString& recordingsFolder)> recoverExports;
};

// The capture context reader's parts on this desktop: the front application from `workspace`
// (desktop id and name); the desktop's web browsers, the applications that open https addresses
// (asked once, the first time a take starts with an application in front); and, while the
// desktop's accessibility switch is on, the page address read through AT-SPI. Off the desktop
// no page is read.
recording::RecordingCaptureContextReader::SystemParts screengrabsContextParts(platform::Workspace* workspace,
                                                                              qint64 ownProcessID, bool reachesDesktop);

// The flow with its window services and its history hooks; the export runs through the media
// module's transcoder and mixdown. A finished review is told to the recordings library (a take
// exported shorter is listed with its new length) before the history hears of it.
std::shared_ptr<recording::RecordingReviewFlow> makeScreengrabsReviewFlow(ScreengrabsReviewParts parts);

} // namespace vl::screengrabs
