#pragma once

// Reads the capture context of the moment. The system reader takes the front application from the
// workspace (its desktop id and name); when that is a web browser (an application that opens
// https addresses) and accessibility is allowed, it reads the page address off the main thread
// within its budget and keeps only the public domain or the local development host. This
// program in front, or none: the empty context. Never fails: what cannot be read stays absent.
#include "recording/engine/context/recording_capture_context.h"

#include "platform/accessibility/accessibility_interface.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>

namespace vl::platform {
class Workspace;
}

namespace vl::recording {

struct RecordingCaptureContextReader {
    std::function<QCoro::Task<RecordingCaptureContext>()> read;

    struct SystemParts {
        QPointer<platform::Workspace> workspace;
        qint64 ownProcessID = 0;
        // The desktop ids of the applications that open https addresses; asked once.
        std::function<QSet<QString>()> webBrowsers;
        // Whether this program may read other applications' accessibility. Called off the main
        // thread (it may wait on the session bus), and only for a web browser in front.
        std::function<bool()> isTrusted;
        std::shared_ptr<platform::AccessibilityInterface> accessibility;
    };

    // Main thread.
    static RecordingCaptureContextReader system(SystemParts parts);
    // Always the empty context.
    static RecordingCaptureContextReader none();
};

} // namespace vl::recording
