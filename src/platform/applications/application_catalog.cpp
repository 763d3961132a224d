#include "platform/applications/application_catalog.h"

#include <algorithm>

namespace vl::platform {

ApplicationCatalog::~ApplicationCatalog() = default;

void sortApplicationEntries(QList<ApplicationEntry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const ApplicationEntry& a, const ApplicationEntry& b) {
        if (const int order = a.name.compare(b.name, Qt::CaseInsensitive); order != 0)
            return order < 0;
        return a.desktopId < b.desktopId;
    });
}

} // namespace vl::platform
