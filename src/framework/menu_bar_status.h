#pragma once

// What capability modules show in and under the status item while they are busy: a short title
// beside the icon, its spoken form, and entries of their own in the status menu. One part per
// capability; onChange runs synchronously, only when something visible changed.
//
// Header-only on purpose: modules in the capability libraries report through the handle.
#include "core/capability.h"
#include "core/capability_catalog.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vl::app {

struct MenuBarItem {
    QString id; // also the key under which the menu keeps the action
    QString title;
    std::optional<QString> systemImage;
    bool isChecked = false;
    std::function<void()> action; // main thread
};

class MenuBarStatus {
public:
    struct Part {
        std::optional<QString> title;
        std::optional<QString> spokenTitle;
        std::vector<MenuBarItem> items;
        bool takesPrecedence = false;

        // What a redraw shows: item actions never take part.
        bool looksLike(const Part& other) const
        {
            if (title != other.title || spokenTitle != other.spokenTitle)
                return false;
            if (items.size() != other.items.size())
                return false;
            for (size_t i = 0; i < items.size(); ++i) {
                if (items[i].id != other.items[i].id)
                    return false;
            }
            for (size_t i = 0; i < items.size(); ++i) {
                if (items[i].title != other.items[i].title || items[i].systemImage != other.items[i].systemImage
                    || items[i].isChecked != other.items[i].isChecked)
                    return false;
            }
            return takesPrecedence == other.takesPrecedence;
        }
    };

    // Main thread only.
    std::function<void()> onChange = [] {};

    const std::map<core::Capability, Part>& parts() const { return m_parts; }

    // Always stores the part, so new item actions replace old ones without a redraw; calls
    // onChange only when the part looks different from the stored one (or the empty part).
    void update(std::optional<QString> title, std::optional<QString> spokenTitle, std::vector<MenuBarItem> items,
                bool takesPrecedence, core::Capability capability)
    {
        Part part{std::move(title), std::move(spokenTitle), std::move(items), takesPrecedence};
        const auto found = m_parts.find(capability);
        const bool changed = !part.looksLike(found == m_parts.end() ? Part{} : found->second);
        m_parts[capability] = std::move(part);
        if (changed)
            notify();
    }

    void removePart(core::Capability capability)
    {
        if (m_parts.erase(capability) > 0)
            notify();
    }

    // The parts taking precedence first, then the others; each group in catalogue order.
    std::vector<Part> orderedParts() const
    {
        std::vector<Part> first;
        std::vector<Part> rest;
        for (const auto& descriptor : core::CapabilityCatalog::all()) {
            const auto found = m_parts.find(descriptor.capability);
            if (found == m_parts.end())
                continue;
            (found->second.takesPrecedence ? first : rest).push_back(found->second);
        }
        first.insert(first.end(), rest.begin(), rest.end());
        return first;
    }

    // The title beside the icon: of the first ordered part that has one.
    std::optional<QString> title() const
    {
        if (const auto part = titledPart())
            return part->title;
        return std::nullopt;
    }

    // The spoken form of that title; may be absent while the title is present.
    std::optional<QString> spokenTitle() const
    {
        if (const auto part = titledPart())
            return part->spokenTitle;
        return std::nullopt;
    }

    // The non-empty item lists of the ordered parts, one per part.
    std::vector<std::vector<MenuBarItem>> itemGroups() const
    {
        std::vector<std::vector<MenuBarItem>> groups;
        for (const auto& part : orderedParts()) {
            if (!part.items.empty())
                groups.push_back(part.items);
        }
        return groups;
    }

private:
    std::optional<Part> titledPart() const
    {
        for (const auto& part : orderedParts()) {
            if (part.title)
                return part;
        }
        return std::nullopt;
    }

    void notify() const
    {
        if (onChange)
            onChange();
    }

    std::map<core::Capability, Part> m_parts;
};

// A module's handle: reports under its own capability.
struct CapabilityMenuBarStatus {
    MenuBarStatus* status = nullptr;
    core::Capability capability = core::Capability::quickSearch;

    // Withdraw by updating with no title, no spoken title, no items and no precedence.
    void update(std::optional<QString> title, std::optional<QString> spokenTitle, std::vector<MenuBarItem> items,
                bool takesPrecedence) const
    {
        if (status)
            status->update(std::move(title), std::move(spokenTitle), std::move(items), takesPrecedence, capability);
    }
};

} // namespace vl::app
