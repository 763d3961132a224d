#include "recording/engine/context/recording_capture_context_reader.h"

#include "recording/engine/context/recording_page_address.h"

#include "core/web_page_host.h"
#include "platform/workspace/workspace.h"
#include "support/main_thread.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace vl::recording {

namespace {

// The reader's own state: the browser set, made on first use and kept.
struct ContextReaderState {
    RecordingCaptureContextReader::SystemParts parts;
    std::optional<QSet<QString>> browsers;

    bool isWebBrowser(const QString& bundleIdentifier)
    {
        if (!browsers)
            browsers = parts.webBrowsers ? parts.webBrowsers() : QSet<QString>{};
        return browsers->contains(bundleIdentifier);
    }
};

QCoro::Task<RecordingCaptureContext> readContext(std::shared_ptr<ContextReaderState> state)
{
    support::assertMainThread();
    const auto front = state->parts.workspace ? state->parts.workspace->frontmostApplication() : std::nullopt;
    if (!front || front->pid == 0 || front->pid == state->parts.ownProcessID)
        co_return RecordingCaptureContext::empty();
    RecordingCaptureContext context;
    if (!front->bundleIdentifier.isEmpty())
        context.appBundleIdentifier = front->bundleIdentifier;
    if (!front->name.isEmpty())
        context.appName = front->name;
    if (!context.appBundleIdentifier || !state->isWebBrowser(*context.appBundleIdentifier) || !state->parts.isTrusted
        || !state->parts.accessibility)
        co_return context;
    const auto accessibility = state->parts.accessibility;
    const auto isTrusted = state->parts.isTrusted;
    const auto pid = static_cast<qint32>(front->pid);
    // Asking whether accessibility is allowed is a message to the session bus that may wait up to
    // its timeout, and the walk waits on the browser: neither on the main thread, where a take is
    // starting. The future is named, not a temporary of the co_await: g++ 12 destroys such
    // temporaries (and the job's captures) twice.
    QFuture<std::optional<QString>> walking = QtConcurrent::run([accessibility, isTrusted, pid]() -> std::optional<QString> {
        if (!isTrusted())
            return std::nullopt;
        return RecordingPageAddress::read(*accessibility, pid);
    });
    const std::optional<QString> address = co_await walking;
    context.domain = core::WebPageHost::publicHost(address);
    if (!context.domain)
        context.devHost = RecordingCaptureContext::developmentHost(address);
    co_return context;
}

} // namespace

RecordingCaptureContextReader RecordingCaptureContextReader::system(SystemParts parts)
{
    auto state = std::make_shared<ContextReaderState>();
    state->parts = std::move(parts);
    return {[state] { return readContext(state); }};
}

RecordingCaptureContextReader RecordingCaptureContextReader::none()
{
    return {[]() -> QCoro::Task<RecordingCaptureContext> { co_return RecordingCaptureContext::empty(); }};
}

} // namespace vl::recording
