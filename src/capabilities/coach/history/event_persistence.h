#pragma once

// Where the coach history keeps its events, and the file that does it in the product:
// "coaching-events.json" in the "shortcut_coach" folder of the product folder (or directly in the
// product folder when the one-time folder move left it there).
#include "shortcuts/coaching_event.h"

#include "foundation/json_file_store.h"

#include <memory>
#include <vector>

namespace vl::foundation {
struct ProductPaths;
}

namespace vl::coach {

class EventPersistence {
public:
    virtual ~EventPersistence() = default;
    // The stored events; may throw.
    virtual std::vector<shortcuts::CoachingEvent> load() = 0;
    // Writes the whole list; throws what the store throws (JSONFileStoreError while read-only).
    virtual void save(const std::vector<shortcuts::CoachingEvent>& events) = 0;
    // Removes everything stored; never fails.
    virtual void remove() = 0;
    // Whether what is stored was written by a later version, which clearing replaces.
    virtual bool holdsALaterBuildsFile() const { return false; }
};

using CoachingEventsFile = foundation::JSONFileStore<std::vector<shortcuts::CoachingEvent>>;

class JSONEventPersistence final : public EventPersistence {
public:
    // Where the file and its set-aside copies go.
    struct Location {
        QString path;
        QString copiesFolder;
    };
    // The location under the product folder of these paths: the old place when the folder move
    // left the events file there. Touches no file.
    static Location location(const foundation::ProductPaths& paths);

    explicit JSONEventPersistence(Location location, foundation::FileManager* fileManager = nullptr,
                                  const support::Clock* clock = nullptr);

    // Never throws: a missing, unreadable or later build's file gives an empty or partial list and
    // sets the store's flags.
    std::vector<shortcuts::CoachingEvent> load() override;
    void save(const std::vector<shortcuts::CoachingEvent>& events) override;
    // Deletes the leftovers, writes an empty list whatever the store's state (clearing replaces an
    // unreadable or later build's file), and makes the store writable again.
    void remove() override;
    bool holdsALaterBuildsFile() const override { return m_store->holdsALaterBuildsFile(); }

    const QString& path() const { return m_location.path; }
    const CoachingEventsFile& store() const { return *m_store; }

private:
    Location m_location;
    std::shared_ptr<CoachingEventsFile> m_store;
};

} // namespace vl::coach
