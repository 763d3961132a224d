#include "capabilities/coach/detection/click_target_probe.h"

namespace vl::coach {

WindowListClickTargetProbe::WindowListClickTargetProbe(qint32 ownProcess,
                                                       std::shared_ptr<platform::WindowHitTesting> windows,
                                                       FrontmostApplication frontmostApplication)
    : m_ownProcess(ownProcess)
    , m_windows(std::move(windows))
    , m_frontmostApplication(std::move(frontmostApplication))
{
}

std::optional<qint32> WindowListClickTargetProbe::processIdentifier(QPointF point, const QSet<quint64>& ignoring)
{
    if (!m_windows)
        return std::nullopt;
    const std::optional<platform::WindowHit> hit = m_windows->windowAt(point, ignoring);
    if (!hit)
        return std::nullopt;
    if (hit->ownerProcess) {
        // A process without a desktop entry is still the one that drew the window: it answers
        // for itself.
        if (*hit->ownerProcess == m_ownProcess)
            return std::nullopt;
        return hit->ownerProcess;
    }
    // A window that names no process: the frontmost application is the best guess, never the
    // program itself.
    const std::optional<qint32> frontmost = m_frontmostApplication ? m_frontmostApplication() : std::nullopt;
    if (!frontmost || *frontmost == m_ownProcess)
        return std::nullopt;
    return frontmost;
}

} // namespace vl::coach
