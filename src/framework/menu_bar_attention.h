#pragma once

// The phrases that capability modules and the update model publish when something wants the
// user's attention; the status item shows them as its red dot and reads them in its accessibility
// label. One phrase per reason; onChange runs synchronously, only on a real change.
//
// Header-only on purpose: modules in the capability libraries report through the handle.
#include "core/capability.h"
#include "core/capability_catalog.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace vl::app {

struct MenuBarAttentionReason {
    // None is the update reason.
    std::optional<core::Capability> capability;

    static MenuBarAttentionReason update() { return {}; }
    static MenuBarAttentionReason forCapability(core::Capability c) { return {c}; }
    bool isUpdate() const { return !capability.has_value(); }

    friend bool operator==(const MenuBarAttentionReason&, const MenuBarAttentionReason&) = default;
    friend bool operator<(const MenuBarAttentionReason& a, const MenuBarAttentionReason& b)
    {
        return a.capability < b.capability;
    }
};

class MenuBarAttention {
public:
    // Main thread only.
    std::function<void()> onChange = [] {};

    const std::map<MenuBarAttentionReason, QString>& phrases() const { return m_phrases; }

    void set(const MenuBarAttentionReason& reason, const QString& phrase)
    {
        const auto found = m_phrases.find(reason);
        if (found != m_phrases.end() && found->second == phrase)
            return;
        m_phrases[reason] = phrase;
        notify();
    }

    void clear(const MenuBarAttentionReason& reason)
    {
        if (m_phrases.erase(reason) > 0)
            notify();
    }

    // The prefix, then every phrase: the update first, then capabilities in catalogue order,
    // capabilities outside the catalogue last; joined by ", ".
    QString text(const QString& prefix) const
    {
        const auto catalogue = core::CapabilityCatalog::all();
        const auto key = [&](const MenuBarAttentionReason& reason) -> long {
            if (reason.isUpdate())
                return -1;
            const auto at = std::find_if(catalogue.begin(), catalogue.end(), [&](const auto& descriptor) {
                return descriptor.capability == *reason.capability;
            });
            return static_cast<long>(at - catalogue.begin()); // the end sorts after every capability
        };
        std::vector<std::pair<MenuBarAttentionReason, QString>> sorted(m_phrases.begin(), m_phrases.end());
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](const auto& a, const auto& b) { return key(a.first) < key(b.first); });
        QStringList parts{prefix};
        for (const auto& entry : sorted)
            parts.append(entry.second);
        return parts.join(QStringLiteral(", "));
    }

private:
    void notify() const
    {
        if (onChange)
            onChange();
    }

    std::map<MenuBarAttentionReason, QString> m_phrases;
};

// A module's handle: reports under its own capability.
struct CapabilityMenuBarAttention {
    MenuBarAttention* attention = nullptr;
    core::Capability capability = core::Capability::quickSearch;

    void set(const QString& phrase) const
    {
        if (attention)
            attention->set(MenuBarAttentionReason::forCapability(capability), phrase);
    }
    void clear() const
    {
        if (attention)
            attention->clear(MenuBarAttentionReason::forCapability(capability));
    }
};

} // namespace vl::app
