#include "capabilities/coach/history/event_persistence.h"

#include "shortcuts/coaching_event_coding.h"

#include "foundation/product_paths.h"

#include <QFileInfo>

namespace vl::coach {

using foundation::JSONFileLoadKind;
using shortcuts::CoachingEvent;

JSONEventPersistence::Location JSONEventPersistence::location(const foundation::ProductPaths& paths)
{
    const QString newPlace = foundation::newPath(foundation::VellumetFolderItem::coachingEvents, paths);
    return {foundation::currentPath(foundation::VellumetFolderItem::coachingEvents, paths),
            QFileInfo(newPlace).absolutePath()};
}

JSONEventPersistence::JSONEventPersistence(Location location, foundation::FileManager* fileManager,
                                           const support::Clock* clock)
    : m_location(std::move(location))
    , m_store(std::make_shared<CoachingEventsFile>(foundation::JSONFileStoreConfiguration{
          .path = m_location.path,
          .name = QStringLiteral("coachingEvents"),
          .currentVersion = 1,
          .copiesFolder = m_location.copiesFolder,
          .recovery = foundation::JSONFileRecovery::setAside,
          .outputFormatting = {},
          .fileManager = fileManager,
          .clock = clock,
      }))
{
}

std::vector<CoachingEvent> JSONEventPersistence::load()
{
    // The store sets its own flags by the outcome; only the contents are taken here.
    auto outcome = m_store->load();
    switch (outcome.kind) {
    case JSONFileLoadKind::loaded:
    case JSONFileLoadKind::copied:
    case JSONFileLoadKind::newer:
        return outcome.value.value_or(std::vector<CoachingEvent>{});
    case JSONFileLoadKind::recovered:
    case JSONFileLoadKind::missing:
    case JSONFileLoadKind::unreadable:
        break;
    }
    return {};
}

void JSONEventPersistence::save(const std::vector<CoachingEvent>& events)
{
    m_store->save(events);
}

void JSONEventPersistence::remove()
{
    // The store's reset removes the leftovers first, then writes the empty list whatever its
    // state, or deletes the file when that fails; either way it is writable afterwards unless
    // neither worked.
    m_store->reset({});
}

} // namespace vl::coach
