#pragma once

// Which process owns the window under a point, before the accessibility interface is asked what
// is there. The desktop answers with the topmost window that takes the click (see
// platform::WindowHitTesting); this probe never answers with the program itself, and a window
// that names no process stands for the frontmost application.
#include "platform/windowing/window_hit_testing.h"

#include <QPointF>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace vl::coach {

class ClickTargetProbing {
public:
    virtual ~ClickTargetProbing() = default;
    // The process whose window is under the point, looking through the windows to ignore.
    virtual std::optional<qint32> processIdentifier(QPointF point, const QSet<quint64>& ignoring) = 0;
};

class WindowListClickTargetProbe final : public ClickTargetProbing {
public:
    using FrontmostApplication = std::function<std::optional<qint32>()>;

    WindowListClickTargetProbe(qint32 ownProcess, std::shared_ptr<platform::WindowHitTesting> windows,
                               FrontmostApplication frontmostApplication);

    std::optional<qint32> processIdentifier(QPointF point, const QSet<quint64>& ignoring) override;

private:
    qint32 m_ownProcess;
    std::shared_ptr<platform::WindowHitTesting> m_windows;
    FrontmostApplication m_frontmostApplication;
};

} // namespace vl::coach
