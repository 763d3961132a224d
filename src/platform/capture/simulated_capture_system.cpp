#include "platform/capture/simulated_capture_system.h"

#include <QPainter>

#include <algorithm>

namespace vl::platform {

namespace {

// The snapshot a simulated content was listed from, so filters can be checked against it.
class SimulatedContentSource final : public RecordingContentSource {
public:
    explicit SimulatedContentSource(RecordingContent content) : snapshot(std::move(content)) {}
    RecordingContent snapshot;
};

} // namespace

// ---- stream

SimulatedRecordingStream::SimulatedRecordingStream(SimulatedCaptureSystem* system, RecordingFilterPlan plan,
                                                   RecordingStreamConfiguration configuration,
                                                   RecordingSampleHandler handler)
    : m_system(system), m_isAudio(false), m_handler(std::move(handler)), m_plan(std::move(plan)),
      m_configuration(configuration)
{
}

SimulatedRecordingStream::SimulatedRecordingStream(SimulatedCaptureSystem* system, RecordingAudio audio,
                                                   RecordingSampleHandler handler)
    : m_system(system), m_isAudio(true), m_audio(audio), m_handler(std::move(handler))
{
}

RecordingFilterPlan SimulatedRecordingStream::plan() const
{
    std::lock_guard lock(m_mutex);
    return m_plan;
}

RecordingStreamConfiguration SimulatedRecordingStream::configuration() const
{
    std::lock_guard lock(m_mutex);
    return m_configuration;
}

bool SimulatedRecordingStream::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

bool SimulatedRecordingStream::wasStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

bool SimulatedRecordingStream::wasStopped() const
{
    std::lock_guard lock(m_mutex);
    return m_stopping;
}

QList<SimulatedRecordingStream::Call> SimulatedRecordingStream::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

QList<RecordingFilterPlan> SimulatedRecordingStream::appliedFilters() const
{
    std::lock_guard lock(m_mutex);
    return m_filters;
}

QList<QRectF> SimulatedRecordingStream::appliedSourceRects() const
{
    std::lock_guard lock(m_mutex);
    return m_sourceRects;
}

void SimulatedRecordingStream::failNext(Operation operation, RecordingFailure failure)
{
    std::lock_guard lock(m_mutex);
    m_failures.emplace_back(operation, failure);
}

void SimulatedRecordingStream::record(Operation operation)
{
    std::optional<RecordingFailure> failure;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_failures.begin(), m_failures.end(),
                               [operation](const auto& entry) { return entry.first == operation; });
        if (it != m_failures.end()) {
            failure = it->second;
            m_failures.erase(it);
        }
        m_calls.append({operation, failure.has_value()});
    }
    if (failure)
        throw RecordingFailureError(*failure);
}

QCoro::Task<void> SimulatedRecordingStream::start()
{
    if (!m_isAudio && m_system->m_videoStartsHeld) {
        struct Gate {
            SimulatedCaptureSystem* system;
            bool await_ready() const noexcept { return !system->m_videoStartsHeld; }
            void await_suspend(std::coroutine_handle<> handle)
            {
                system->m_videoStartWaiters.append([handle] { handle.resume(); });
            }
            void await_resume() const noexcept {}
        };
        co_await Gate{m_system};
    }
    record(Operation::start);
    std::lock_guard lock(m_mutex);
    m_started = true;
    m_running = !m_stopping;
    co_return;
}

QCoro::Task<void> SimulatedRecordingStream::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    {
        // A delivery under way finishes before stop() returns.
        std::lock_guard delivery(m_deliveryMutex);
        std::lock_guard lock(m_mutex);
        m_running = false;
    }
    record(Operation::stop);
    co_return;
}

QCoro::Task<void> SimulatedRecordingStream::updateConfiguration(QRectF sourceRect)
{
    record(Operation::updateConfiguration);
    std::lock_guard lock(m_mutex);
    m_configuration.sourceRect = sourceRect;
    m_sourceRects.append(sourceRect);
    co_return;
}

QCoro::Task<void> SimulatedRecordingStream::updateFilter(RecordingFilterPlan plan,
                                                         std::shared_ptr<const RecordingContentSource> source)
{
    SimulatedCaptureSystem::checkPlan(plan, source);
    record(Operation::updateFilter);
    std::lock_guard lock(m_mutex);
    m_plan = plan;
    m_filters.append(plan);
    co_return;
}

bool SimulatedRecordingStream::deliverVideo(double hostTime, const QImage& image)
{
    std::lock_guard delivery(m_deliveryMutex);
    RecordingStreamConfiguration configuration;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running || m_isAudio)
            return false;
        configuration = m_configuration;
    }
    CapturedVideoFrame frame;
    frame.hostTime = hostTime;
    frame.image = image.isNull() ? SimulatedCaptureSystem::generatedDesktop(
                                       {configuration.pixelWidth, configuration.pixelHeight}, m_system->sceneAt(hostTime))
                                 : image;
    if (m_handler.video)
        m_handler.video(frame);
    return true;
}

bool SimulatedRecordingStream::deliverAudio(RecordingAudioSource source, const AudioBuffer& buffer, double hostTime)
{
    std::lock_guard delivery(m_deliveryMutex);
    {
        std::lock_guard lock(m_mutex);
        if (!m_running || !m_isAudio)
            return false;
        const bool captures = source == RecordingAudioSource::microphone ? m_audio.microphone : m_audio.systemAudio;
        if (!captures || m_failedSources.contains(source))
            return false;
    }
    if (m_handler.audio)
        m_handler.audio(CapturedAudio{buffer, hostTime}, source);
    return true;
}

bool SimulatedRecordingStream::stopBySystem(RecordingFailure failure)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || m_reportedStop)
            return false;
        m_reportedStop = true;
        m_running = false;
    }
    if (m_handler.stopped)
        m_handler.stopped(failure);
    return true;
}

bool SimulatedRecordingStream::failAudioSource(RecordingAudioSource source)
{
    {
        std::lock_guard delivery(m_deliveryMutex);
        std::lock_guard lock(m_mutex);
        const bool captures = source == RecordingAudioSource::microphone ? m_audio.microphone : m_audio.systemAudio;
        if (!m_isAudio || !captures || m_stopping || m_reportedStop || m_failedSources.contains(source))
            return false;
        m_failedSources.insert(source);
    }
    if (m_handler.audioSourceFailed)
        m_handler.audioSourceFailed(source);
    return true;
}

// ---- system

RecordingContent SimulatedCaptureSystem::generatedContent(const QList<QRect>& displayFrames)
{
    RecordingContent content;
    quint32 id = 1;
    for (const QRect& frame : displayFrames)
        content.displays.append({id++, QRectF(frame), 1.0});
    return content;
}

QImage SimulatedCaptureSystem::generatedDesktop(QSize size, int scene)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x2d, 0x4a, 0x6e));
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    // A few fixed shapes give the encoder and the scan some texture.
    for (int i = 0; i < 6; ++i) {
        painter.setBrush(QColor::fromHsv((i * 53) % 360, 120, 200));
        painter.drawEllipse(QRectF(size.width() * (0.05 + 0.15 * i), size.height() * 0.8, size.width() * 0.08,
                                   size.height() * 0.1));
    }
    // The window: its place and colour change with every scene.
    const double w = size.width() * 0.45;
    const double h = size.height() * 0.5;
    const double x = (scene % 2 == 0) ? size.width() * 0.05 : size.width() * 0.5;
    const double y = size.height() * (0.05 + 0.1 * (scene % 3));
    painter.setBrush(QColor::fromHsv((scene * 97 + 30) % 360, 60, 245));
    painter.drawRect(QRectF(x, y, w, h));
    painter.setBrush(QColor(40, 40, 40));
    for (int line = 0; line < 6; ++line)
        painter.drawRect(QRectF(x + w * 0.08, y + h * (0.15 + 0.12 * line), w * (0.5 + 0.06 * ((line + scene) % 5)),
                                h * 0.04));
    return image;
}

void SimulatedCaptureSystem::setContent(RecordingContent content)
{
    m_content = std::move(content);
}

void SimulatedCaptureSystem::setContentFailure(std::optional<RecordingFailure> failure)
{
    m_contentFailure = failure;
}

void SimulatedCaptureSystem::failNextMakeStream(RecordingFailure failure)
{
    m_makeStreamFailures.push_back(failure);
}

void SimulatedCaptureSystem::failNextMakeAudioStream(RecordingFailure failure)
{
    m_makeAudioFailures.push_back(failure);
}

void SimulatedCaptureSystem::setOwnWindowNumbers(QSet<quint32> windows)
{
    m_ownWindows = std::move(windows);
}

void SimulatedCaptureSystem::setInterfaceWindows(RecordingInterfaceWindows windows)
{
    m_interface = std::move(windows);
}

void SimulatedCaptureSystem::setWindowFrame(quint32 window, std::optional<QRectF> frame)
{
    m_windowFrames[window] = frame;
}

void SimulatedCaptureSystem::setWindowOnScreen(quint32 window, std::optional<bool> onScreen)
{
    m_onScreen[window] = onScreen;
}

void SimulatedCaptureSystem::setSceneChanges(QList<double> hostTimes)
{
    std::lock_guard lock(m_sceneMutex);
    m_sceneChanges = std::move(hostTimes);
}

int SimulatedCaptureSystem::sceneAt(double hostTime) const
{
    std::lock_guard lock(m_sceneMutex);
    return int(std::count_if(m_sceneChanges.begin(), m_sceneChanges.end(), [hostTime](double t) { return t <= hostTime; }));
}

QList<std::shared_ptr<SimulatedRecordingStream>> SimulatedCaptureSystem::videoStreams() const
{
    return m_videoStreams;
}

QList<std::shared_ptr<SimulatedRecordingStream>> SimulatedCaptureSystem::audioStreams() const
{
    return m_audioStreams;
}

void SimulatedCaptureSystem::holdContent()
{
    m_contentHeld = true;
}

void SimulatedCaptureSystem::releaseContent()
{
    m_contentHeld = false;
    const auto waiters = std::exchange(m_contentWaiters, {});
    for (const auto& resume : waiters)
        resume();
}

void SimulatedCaptureSystem::holdVideoStarts()
{
    m_videoStartsHeld = true;
}

void SimulatedCaptureSystem::releaseVideoStarts()
{
    m_videoStartsHeld = false;
    const auto waiters = std::exchange(m_videoStartWaiters, {});
    for (const auto& resume : waiters)
        resume();
}

QCoro::Task<RecordingContent> SimulatedCaptureSystem::content()
{
    ++m_contentRequests;
    if (m_contentHeld) {
        struct Gate {
            SimulatedCaptureSystem* system;
            bool await_ready() const noexcept { return !system->m_contentHeld; }
            void await_suspend(std::coroutine_handle<> handle)
            {
                system->m_contentWaiters.append([handle] { handle.resume(); });
            }
            void await_resume() const noexcept {}
        };
        co_await Gate{this};
    }
    if (m_contentFailure)
        throw RecordingFailureError(*m_contentFailure);
    RecordingContent content = m_content;
    content.source.reset();
    auto source = std::make_shared<SimulatedContentSource>(content);
    content.source = source;
    co_return content;
}

void SimulatedCaptureSystem::checkPlan(const RecordingFilterPlan& plan,
                                       const std::shared_ptr<const RecordingContentSource>& source)
{
    auto simulated = std::dynamic_pointer_cast<const SimulatedContentSource>(source);
    if (!simulated || !simulated->snapshot.display(plan.displayID))
        throw RecordingFailureError(RecordingFailure::targetUnavailable);
    if (plan.kind == RecordingFilterPlan::Kind::display)
        return;
    if (plan.kind == RecordingFilterPlan::Kind::windows && plan.windows.isEmpty())
        throw RecordingFailureError(RecordingFailure::targetUnavailable);
    for (quint32 window : plan.windows) {
        if (!simulated->snapshot.window(window))
            throw RecordingFailureError(RecordingFailure::targetUnavailable);
    }
}

std::shared_ptr<RecordingStream> SimulatedCaptureSystem::makeStream(const RecordingFilterPlan& plan,
                                                                    const RecordingStreamConfiguration& configuration,
                                                                    const RecordingContent& content,
                                                                    RecordingSampleHandler handler)
{
    if (!m_makeStreamFailures.empty()) {
        const RecordingFailure failure = m_makeStreamFailures.front();
        m_makeStreamFailures.pop_front();
        throw RecordingFailureError(failure);
    }
    checkPlan(plan, content.source);
    auto stream = std::make_shared<SimulatedRecordingStream>(this, plan, configuration, std::move(handler));
    m_videoStreams.append(stream);
    if (onStreamMade)
        onStreamMade(*stream);
    return stream;
}

std::shared_ptr<RecordingStream> SimulatedCaptureSystem::makeAudioStream(const RecordingAudio& audio,
                                                                         const RecordingContent& content,
                                                                         RecordingSampleHandler handler)
{
    if (!m_makeAudioFailures.empty()) {
        const RecordingFailure failure = m_makeAudioFailures.front();
        m_makeAudioFailures.pop_front();
        throw RecordingFailureError(failure);
    }
    if (!content.source || content.displays.isEmpty())
        throw RecordingFailureError(RecordingFailure::targetUnavailable);
    auto stream = std::make_shared<SimulatedRecordingStream>(this, audio, std::move(handler));
    m_audioStreams.append(stream);
    if (onStreamMade)
        onStreamMade(*stream);
    return stream;
}

std::optional<QRectF> SimulatedCaptureSystem::windowFrame(quint32 window)
{
    auto it = m_windowFrames.constFind(window);
    if (it != m_windowFrames.constEnd())
        return *it;
    if (const RecordingContent::Window* listed = m_content.window(window); listed && listed->isOnScreen)
        return listed->frame;
    return std::nullopt;
}

std::optional<bool> SimulatedCaptureSystem::isWindowOnScreen(quint32 window)
{
    auto it = m_onScreen.constFind(window);
    if (it != m_onScreen.constEnd())
        return *it;
    return m_content.window(window) != nullptr;
}

} // namespace vl::platform
