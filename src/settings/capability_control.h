#pragma once

// The header block of a plugin's page: the hero (the plugin's tile, title, settings summary and
// the byline), the off banner, the preferences the plugin places at the top (disabled while it is
// off) and, when it declares shortcuts, a "Commands" group with a shortcut editor per shortcut,
// each followed by the page's extra rows for it.
#include "core/capability.h"
#include "core/capability_shortcut.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vl::settings {

class SettingsAppModel;

class CapabilityControl : public QWidget {
    Q_OBJECT

public:
    // Extra rows under a shortcut's editor; each widget is one row.
    using CommandRows = std::function<std::vector<QWidget*>(core::CapabilityShortcut shortcut)>;

    CapabilityControl(SettingsAppModel& model, core::Capability capability, std::vector<core::CapabilityShortcut> shortcuts,
                      std::optional<QString> byline, CommandRows commandRows = {}, QWidget* parent = nullptr);

private:
    void refresh();

    SettingsAppModel& m_model;
    core::Capability m_capability;
    QWidget* m_topRows = nullptr;
};

// The editor row of one global shortcut: its title (and detail line) and a hotkey field 136 wide
// handed to the shortcut recorder under the shortcut's identifier.
QWidget* makeCapabilityShortcutEditor(SettingsAppModel& model, core::CapabilityShortcut shortcut, QWidget* parent = nullptr);

} // namespace vl::settings
