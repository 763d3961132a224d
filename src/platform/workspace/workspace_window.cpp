#include "platform/workspace/workspace_window.h"

namespace vl::platform {

size_t qHash(const WorkspaceWindow& window, size_t seed)
{
    return qHashMulti(seed, window.id, window.pid, window.windowClass, window.windowInstance, window.title);
}

} // namespace vl::platform
