#pragma once

// What a module keeps when its work must hold back the installation of a software update and
// make quitting ask first: the declared critical operations of its capability, the application's
// set of active critical operations, and the updater's re-evaluation hook.
//
// The policy's set is reached through a pointer and the updater through a function so that the
// module libraries below the shell depend on neither the update machinery nor the shell.
// Header-only for the same reason as the context.
#include "core/capability_descriptor.h"

#include <QSet>

#include <functional>
#include <vector>

namespace vl::app {

struct CapabilityUpdateSafety {
    // The shared policy's activeCriticalOperations; while it is not empty, installing an update
    // is held back and quitting asks for confirmation. Owned by the policy.
    QSet<core::ApplicationCriticalOperation>* activeCriticalOperations = nullptr;
    // UpdateControlling.criticalOperationsChanged of the application's updater.
    std::function<void()> criticalOperationsChanged;
    // The operations the capability's descriptor declares.
    std::vector<core::ApplicationCriticalOperation> criticalOperations;

    // Records that one declared operation now runs (or stopped), then tells the updater, so that
    // an installation deferred while the work ran can proceed. Repeating a mark is harmless.
    void mark(const core::ApplicationCriticalOperation& operation, bool isRunning) const
    {
        if (activeCriticalOperations) {
            if (isRunning)
                activeCriticalOperations->insert(operation);
            else
                activeCriticalOperations->remove(operation);
        }
        if (criticalOperationsChanged)
            criticalOperationsChanged();
    }
};

} // namespace vl::app
