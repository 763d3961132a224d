#include "recording/engine/model/stream_plan.h"

#include "recording/engine/model/capture_geometry.h"

#include <algorithm>
#include <cmath>

namespace vl::recording {

namespace {

[[noreturn]] void failTargetUnavailable()
{
    throw RecordingFailureError(RecordingFailure::targetUnavailable);
}

bool sameRect(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

QList<quint32> sortedList(const QSet<quint32>& set)
{
    QList<quint32> list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

int evenAtLeastTwo(qint64 side)
{
    side -= side % 2;
    return int(std::max<qint64>(side, 2));
}

// Sides above 8192 pixels are scaled down together; the source rectangle stays.
void capToLargestSide(int& width, int& height)
{
    const int larger = std::max(width, height);
    if (larger <= largestStreamSide)
        return;
    const double factor = double(largestStreamSide) / double(larger);
    width = evenAtLeastTwo(clampedInteger(width * factor, 0, largestStreamSide, 2));
    height = evenAtLeastTwo(clampedInteger(height * factor, 0, largestStreamSide, 2));
}

// libx264 encodes in real time only up to H.264 level 5.2: at most 36,864 macroblocks per frame and
// 2,073,600 per second. Larger streams are scaled down together (the capture scales into them).
void capToEncoderLevel(int& width, int& height, int framesPerSecond)
{
    const int fps = int(std::clamp(framesPerSecond, 1, 120));
    const qint64 limit = std::min<qint64>(36864, 2073600 / fps);
    auto macroblocks = [](int w, int h) { return qint64((w + 15) / 16) * qint64((h + 15) / 16); };
    if (macroblocks(width, height) <= limit)
        return;
    double factor = std::sqrt(double(limit) * 256.0 / (double(width) * double(height)));
    int w = width;
    int h = height;
    for (int attempt = 0; attempt < 200; ++attempt) {
        w = evenAtLeastTwo(qint64(std::floor(width * factor)));
        h = evenAtLeastTwo(qint64(std::floor(height * factor)));
        if (macroblocks(w, h) <= limit)
            break;
        factor *= 0.995;
    }
    width = w;
    height = h;
}

const RecordingContent::Display& requireDisplay(const RecordingContent& content, quint32 id)
{
    const RecordingContent::Display* display = content.display(id);
    if (!display)
        failTargetUnavailable();
    return *display;
}

RecordingStreamConfiguration configurationFor(const CaptureGeometry& geometry, const PlanningRequest& request,
                                              bool scalesToFit, bool includesChildWindows)
{
    RecordingStreamConfiguration configuration;
    configuration.pixelWidth = geometry.pixelWidth;
    configuration.pixelHeight = geometry.pixelHeight;
    capToLargestSide(configuration.pixelWidth, configuration.pixelHeight);
    capToEncoderLevel(configuration.pixelWidth, configuration.pixelHeight, request.framesPerSecond);
    configuration.sourceRect = geometry.sourceRect;
    configuration.framesPerSecond = request.framesPerSecond;
    configuration.showsCursor = request.showsCursor;
    configuration.showsMouseClicks = request.showsMouseClicks;
    configuration.scalesToFit = scalesToFit;
    configuration.includesChildWindows = includesChildWindows;
    return configuration;
}

StreamPlan displayPlan(const RecordingContent::Display& display, const PlanningRequest& request)
{
    const auto geometry = pixelAlignedArea(QRectF(0, 0, display.frame.width(), display.frame.height()),
                                           display.frame.width(), display.frame.height(), display.scale);
    if (!geometry)
        failTargetUnavailable();
    StreamPlan plan;
    plan.source = StreamSource::forDisplay(display.id);
    plan.plan = ownWindowsFilter(display.id, request.content, request.ownProcessID, request.overlayWindows,
                                 request.interfaceWindows, request.ownWindows);
    plan.configuration = configurationFor(*geometry, request, false, true);
    plan.planContent = request.content;
    return plan;
}

} // namespace

bool operator==(const StreamSource& a, const StreamSource& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case StreamSource::Kind::display: return a.display == b.display;
    case StreamSource::Kind::area: return a.display == b.display && sameRect(a.rect, b.rect);
    case StreamSource::Kind::window: return a.window == b.window;
    }
    return false;
}

const RecordingContent::Display* displayForFrame(const QList<RecordingContent::Display>& displays, QRectF frame)
{
    const RecordingContent::Display* best = nullptr;
    double bestArea = 0;
    for (const RecordingContent::Display& display : displays) {
        const QRectF overlap = display.frame.intersected(frame);
        if (overlap.isNull() || overlap.isEmpty())
            continue;
        const double area = overlap.width() * overlap.height();
        if (area > bestArea) {
            best = &display;
            bestArea = area;
        }
    }
    return best;
}

RecordingFilterPlan ownWindowsFilter(quint32 display, const RecordingContent& content, qint32 ownProcessID,
                                     const QSet<quint32>& overlayWindows, const RecordingInterfaceWindows& interface,
                                     RecordingOwnWindows ownWindows)
{
    if (!content.applicationProcessIDs.contains(ownProcessID))
        return RecordingFilterPlan::display(display, std::nullopt, {});
    QSet<quint32> own;
    for (const RecordingContent::Window& window : content.windows) {
        if (window.processID == ownProcessID)
            own.insert(window.id);
    }
    if (ownWindows.showsVellumet) {
        QSet<quint32> hidden = interface.others;
        if (!ownWindows.showsControls)
            hidden.unite(interface.controls);
        hidden.subtract(overlayWindows);
        if (own.contains(hidden))
            return RecordingFilterPlan::displayExcluding(display, sortedList(hidden));
        return RecordingFilterPlan::display(display, ownProcessID, sortedList(QSet<quint32>(own).subtract(hidden)));
    }
    QSet<quint32> shown = overlayWindows;
    if (ownWindows.showsControls)
        shown.unite(interface.controls);
    return RecordingFilterPlan::display(display, ownProcessID, sortedList(QSet<quint32>(own).intersect(shown)));
}

std::optional<RecordingFilterPlan> filterPlanForWindow(quint32 window, qint32 ownProcessID, const QSet<quint32>& kept,
                                                       const RecordingContent& content)
{
    const RecordingContent::Window* target = content.window(window);
    if (!target || target->processID == ownProcessID)
        return std::nullopt;
    const RecordingContent::Display* display = displayForFrame(content.displays, target->frame);
    if (!display)
        return std::nullopt;
    QList<quint32> windows{window};
    for (const RecordingContent::Window& candidate : content.windows) {
        if (candidate.processID == ownProcessID && kept.contains(candidate.id))
            windows.append(candidate.id);
    }
    return RecordingFilterPlan::includingWindows(display->id, windows);
}

RecordingFilterPlan keepingWindows(const RecordingFilterPlan& plan, quint32 window, const QSet<quint32>& kept)
{
    if (plan.kind != RecordingFilterPlan::Kind::windows)
        return plan;
    RecordingFilterPlan narrowed = plan;
    narrowed.windows.clear();
    for (quint32 number : plan.windows) {
        if (number == window || kept.contains(number))
            narrowed.windows.append(number);
    }
    return narrowed;
}

QList<StreamPlan> planStreams(const PlanningRequest& request)
{
    const RecordingTarget& target = request.target;
    const RecordingContent& content = request.content;
    switch (target.kind) {
    case RecordingTarget::Kind::display:
        return {displayPlan(requireDisplay(content, target.display), request)};
    case RecordingTarget::Kind::area: {
        const RecordingContent::Display& display = requireDisplay(content, target.display);
        const auto geometry = pixelAlignedArea(target.rect, display.frame.width(), display.frame.height(), display.scale);
        if (!geometry)
            failTargetUnavailable();
        StreamPlan plan;
        plan.source = StreamSource::forArea(display.id, target.rect);
        plan.plan = ownWindowsFilter(display.id, content, request.ownProcessID, request.overlayWindows,
                                     request.interfaceWindows, request.ownWindows);
        plan.configuration = configurationFor(*geometry, request, false, true);
        plan.planContent = content;
        return {plan};
    }
    case RecordingTarget::Kind::window: {
        QSet<quint32> kept = request.overlayWindows;
        if (request.ownWindows.showsControls)
            kept.unite(request.interfaceWindows.controls);
        const auto filter = filterPlanForWindow(target.window, request.ownProcessID, kept, content);
        if (!filter)
            failTargetUnavailable();
        const RecordingContent::Display& display = requireDisplay(content, filter->displayID);
        const RecordingContent::Window* window = content.window(target.window);
        const auto geometry = pixelAlignedArea(window->frame.translated(-display.frame.topLeft()), display.frame.width(),
                                               display.frame.height(), display.scale);
        if (!geometry)
            failTargetUnavailable();
        StreamPlan plan;
        plan.source = StreamSource::forWindow(target.window);
        plan.plan = *filter;
        plan.configuration = configurationFor(*geometry, request, true, false);
        plan.planContent = content;
        return {plan};
    }
    case RecordingTarget::Kind::everyDisplay: {
        if (content.displays.isEmpty())
            failTargetUnavailable();
        QList<RecordingContent::Display> ordered = content.displays;
        std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
            if (a.frame.left() != b.frame.left())
                return a.frame.left() < b.frame.left();
            return a.frame.top() < b.frame.top();
        });
        QList<StreamPlan> plans;
        for (const RecordingContent::Display& display : ordered)
            plans.append(displayPlan(display, request));
        return plans;
    }
    }
    failTargetUnavailable();
}

} // namespace vl::recording
