#include "platform/applications/simulated_application_catalog.h"

#include <algorithm>

namespace vl::platform {

void SimulatedApplicationCatalog::setApplications(QList<ApplicationEntry> entries)
{
    sortApplicationEntries(entries);
    m_entries = std::move(entries);
    Q_EMIT applicationsChanged();
}

bool SimulatedApplicationCatalog::launch(const QString& desktopId)
{
    const bool known = std::any_of(m_entries.begin(), m_entries.end(),
                                   [&](const ApplicationEntry& entry) { return entry.desktopId == desktopId; });
    if (!known || !m_launchSucceeds)
        return false;
    m_launched.append(desktopId);
    return true;
}

} // namespace vl::platform
