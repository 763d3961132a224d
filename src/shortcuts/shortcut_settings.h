#pragma once

// The object through which recorded bindings are saved and the hot keys re-applied: the binding
// store, the hot-key coordinator, and `apply`, which the composition root points at "hand every
// capability module a fresh context" once the root model exists (until then it does nothing).
#include <functional>

namespace vl::shortcuts {

class HotKeySuspending;
class ShortcutBindings;

class ShortcutSettings {
public:
    ShortcutSettings(ShortcutBindings& bindings, HotKeySuspending& shortcuts, std::function<void()> apply = {})
        : m_bindings(bindings)
        , m_shortcuts(shortcuts)
        , m_apply(std::move(apply))
    {
    }

    ShortcutBindings& bindings() const { return m_bindings; }
    HotKeySuspending& shortcuts() const { return m_shortcuts; }

    void setApply(std::function<void()> apply) { m_apply = std::move(apply); }
    void apply() const
    {
        if (m_apply)
            m_apply();
    }

private:
    ShortcutBindings& m_bindings;
    HotKeySuspending& m_shortcuts;
    std::function<void()> m_apply;
};

} // namespace vl::shortcuts
