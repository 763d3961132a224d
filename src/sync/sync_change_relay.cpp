#include "sync/sync_change_relay.h"

#include <QTimer>

namespace vl::sync {

void SyncChangeRelay::schedule()
{
    if (m_isScheduled)
        return;
    m_isScheduled = true;
    // The timer belongs to the relay: destroying the relay drops the call.
    QTimer::singleShot(0, this, [this] {
        m_isScheduled = false;
        if (onChange)
            onChange();
    });
}

} // namespace vl::sync
