#include "capabilities/windows/window_mover.h"

#include "capabilities/windows/window_action_geometry.h"
#include "foundation/failure_log.h"

#include <algorithm>
#include <cmath>

namespace vl::windows {

using shortcuts::WindowAction;

namespace {

const foundation::FailureLog& failureLog()
{
    static const foundation::FailureLog log(QStringLiteral("window-manager"));
    return log;
}

double area(const QRectF& rect)
{
    return rect.isEmpty() ? 0 : rect.width() * rect.height();
}

} // namespace

WindowMover::WindowMover(platform::WindowSystem& system)
    : m_system(system)
{
}

std::optional<size_t> WindowMover::screenIndex(const std::vector<WindowScreens::Screen>& screens, const QRectF& frame)
{
    if (screens.empty())
        return std::nullopt;
    if (screens.size() == 1)
        return 0;
    size_t best = 0;
    double bestArea = area(screens.front().frame.intersected(frame));
    for (size_t i = 1; i < screens.size(); ++i) {
        const double overlap = area(screens[i].frame.intersected(frame));
        if (overlap > bestArea) {
            best = i;
            bestArea = overlap;
        }
    }
    return best;
}

bool WindowMover::framesMatch(const QRectF& a, const QRectF& b)
{
    return std::abs(a.x() - b.x()) < 3 && std::abs(a.y() - b.y()) < 3 && std::abs(a.width() - b.width()) < 3
        && std::abs(a.height() - b.height()) < 3;
}

QRectF WindowMover::frameOnDisplay(const QRectF& c, const QRectF& t, const QRectF& f)
{
    const double x = t.x() + (f.x() - c.x()) / std::max(c.width(), 1.0) * t.width();
    const double y = t.y() + (f.y() - c.y()) / std::max(c.height(), 1.0) * t.height();
    return {x, y, std::min(f.width(), t.width()), std::min(f.height(), t.height())};
}

std::optional<WindowAction> WindowMover::snapAction(const QPointF& p, const QRectF& v)
{
    const double minX = v.x(), maxX = v.x() + v.width(), minY = v.y(), maxY = v.y() + v.height();
    if (p.y() >= maxY - 18) {
        if (p.x() <= minX + 120)
            return WindowAction::upperLeft;
        if (p.x() >= maxX - 120)
            return WindowAction::upperRight;
        return WindowAction::maximize;
    }
    if (p.y() <= minY + 18) {
        if (p.x() <= minX + 120)
            return WindowAction::lowerLeft;
        if (p.x() >= maxX - 120)
            return WindowAction::lowerRight;
        return std::nullopt;
    }
    if (p.x() <= minX + 18)
        return WindowAction::left;
    if (p.x() >= maxX - 18)
        return WindowAction::right;
    return std::nullopt;
}

std::optional<QRectF> WindowMover::readFrame(platform::WindowId window, double flipLine) const
{
    const auto frame = m_system.frame(window);
    if (!frame)
        return std::nullopt;
    return WindowScreens::toModel(*frame, flipLine);
}

QRectF WindowMover::writeFrame(platform::WindowId window, const QRectF& frame, double flipLine)
{
    const int code = m_system.setFrame(window, WindowScreens::toDesktop(frame, flipLine));
    if (code != platform::WindowSystem::success)
        failureLog().recordCode(QStringLiteral("window-set"), code);
    return readFrame(window, flipLine).value_or(frame);
}

WindowCommandOutcome WindowMover::perform(const WindowCommand& command)
{
    const double line = command.screens.flipLine();
    if (!command.application)
        return WindowCommandOutcome::noWindow;
    const auto window = m_system.focusedWindow(*command.application);
    if (!window)
        return WindowCommandOutcome::noWindow;
    const auto current = readFrame(*window, line);
    if (!current)
        return WindowCommandOutcome::noWindow;
    const QRectF f = *current;
    const WindowKey key{*command.application, *window};

    auto sorted = command.screens.screens;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.frame.x() < b.frame.x(); });
    const auto index = screenIndex(sorted, f);
    if (!index)
        return WindowCommandOutcome::unchanged;
    if (!m_originalFrames.contains(key))
        m_originalFrames[key] = f;

    const WindowAction action = command.action;
    const size_t count = sorted.size();
    if ((action == WindowAction::left || action == WindowAction::right) && m_lastAction == action
        && m_lastAppliedFrame && framesMatch(*m_lastAppliedFrame, f) && count >= 2) {
        // The same half again, untouched: the window walks on to the neighbouring display.
        const size_t next = action == WindowAction::right ? (*index + 1) % count : (*index + count - 1) % count;
        const QRectF target = targetFrame(action, sorted[next].visibleFrame, f);
        m_lastAppliedFrame = writeFrame(*window, target, line);
        return WindowCommandOutcome::unchanged;
    }
    if (action == WindowAction::restore) {
        const auto stored = m_originalFrames.find(key);
        if (stored != m_originalFrames.end()) {
            const QRectF frame = stored->second;
            m_originalFrames.erase(stored);
            writeFrame(*window, frame, line);
            return WindowCommandOutcome::unchanged;
        }
    }
    if (action == WindowAction::nextDisplay || action == WindowAction::previousDisplay) {
        const size_t next = action == WindowAction::nextDisplay ? (*index + 1) % count : (*index + count - 1) % count;
        writeFrame(*window, frameOnDisplay(sorted[*index].visibleFrame, sorted[next].visibleFrame, f), line);
        return WindowCommandOutcome::unchanged;
    }
    const QRectF target = targetFrame(action, sorted[*index].visibleFrame, f);
    m_lastAppliedFrame = writeFrame(*window, target, line);
    m_lastAction = action;
    return WindowCommandOutcome::moved;
}

WindowDragResult WindowMover::handleDrag(const WindowDragSample& sample)
{
    const double line = sample.screens.flipLine();
    if (const auto* down = std::get_if<WindowDragSample::Down>(&sample.phase)) {
        clearDragTarget();
        if (!down->application)
            return {};
        // The window under the pointer is the one a title-bar drag moves; without a pointer
        // position, the front application's focused window.
        std::optional<platform::WindowId> window;
        if (down->at)
            window = m_system.windowAt(WindowScreens::toDesktop(QRectF(*down->at, QSizeF(0, 0)), line).topLeft());
        if (!window)
            window = m_system.focusedWindow(*down->application);
        if (!window)
            return {};
        const auto frame = readFrame(*window, line);
        if (!frame)
            return {};
        const ProcessId pid = m_system.processOf(*window).value_or(*down->application);
        m_dragTarget = DragTarget{pid, *window, *frame};
        m_sawWindowDrag = false;
        return {};
    }
    if (const auto* dragged = std::get_if<WindowDragSample::Dragged>(&sample.phase)) {
        if (!m_dragTarget) {
            clearDragTarget();
            return {};
        }
        const auto frame = readFrame(m_dragTarget->window, line);
        if (!frame) {
            clearDragTarget();
            return {};
        }
        m_sawWindowDrag = !framesMatch(*frame, m_dragTarget->startingFrame);
        WindowDragResult result{m_sawWindowDrag, std::nullopt};
        if (m_sawWindowDrag && dragged->at)
            result.preview = previewAt(sample, *frame, *dragged->at);
        return result;
    }
    const auto& up = std::get<WindowDragSample::Up>(sample.phase);
    if (m_sawWindowDrag && m_dragTarget) {
        const DragTarget target = *m_dragTarget;
        if (const auto frame = readFrame(target.window, line))
            snap(target, sample, *frame, up.at);
    }
    clearDragTarget();
    return {};
}

void WindowMover::clearDragTarget()
{
    m_dragTarget.reset();
    m_sawWindowDrag = false;
}

std::optional<QRectF> WindowMover::previewAt(const WindowDragSample& sample, const QRectF& frame,
                                             const QPointF& point) const
{
    for (const auto& screen : sample.screens.screens) {
        if (!screen.frame.contains(point))
            continue;
        const auto action = snapAction(point, screen.visibleFrame);
        if (!action)
            return std::nullopt;
        return targetFrame(*action, screen.visibleFrame, frame);
    }
    return std::nullopt;
}

void WindowMover::snap(const DragTarget& target, const WindowDragSample& sample, const QRectF& f, const QPointF& p)
{
    const double line = sample.screens.flipLine();
    const auto screen = std::find_if(sample.screens.screens.begin(), sample.screens.screens.end(),
                                     [&](const auto& s) { return s.frame.contains(p); });
    if (screen == sample.screens.screens.end())
        return;
    const WindowKey key{target.pid, target.window};
    const auto action = snapAction(p, screen->visibleFrame);
    if (!action) {
        // Dropped outside the zones: a placed window gets its own size back where it was dropped.
        const auto stored = m_originalFrames.find(key);
        if (stored == m_originalFrames.end())
            return;
        const QRectF original = stored->second;
        m_originalFrames.erase(stored);
        writeFrame(target.window, QRectF(f.x(), f.y(), original.width(), original.height()), line);
        return;
    }
    if (!m_originalFrames.contains(key))
        m_originalFrames[key] = target.startingFrame;
    m_lastAppliedFrame = writeFrame(target.window, targetFrame(*action, screen->visibleFrame, f), line);
    m_lastAction = *action;
}

} // namespace vl::windows
