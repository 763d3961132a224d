#pragma once

// Where laid-out parts of the panel landed on screen, for whoever supplies a probe to the panel
// (tests, tools). Each probed part keeps one identifier for its lifetime, so a new frame replaces
// its entry; a part that goes out of view removes it. Writing here never redraws anything.
#include <QRect>
#include <QUuid>

#include <map>

namespace vl::quicksearch {

class QuickSearchLayoutProbe {
public:
    enum class Part { header, row, well, title, gridItem, gridHeader };
    struct Entry {
        Part part = Part::row;
        QRect frame; // global coordinates
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    const std::map<QUuid, Entry>& views() const { return m_views; }
    void record(const QUuid& id, Part part, const QRect& frame) { m_views[id] = Entry{part, frame}; }
    void remove(const QUuid& id) { m_views.erase(id); }
    int count(Part part) const
    {
        int found = 0;
        for (const auto& [id, entry] : m_views)
            found += entry.part == part ? 1 : 0;
        return found;
    }

private:
    std::map<QUuid, Entry> m_views;
};

} // namespace vl::quicksearch
