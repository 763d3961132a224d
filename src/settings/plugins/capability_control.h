#pragma once

// The standard body of a plugin's page, in this order: the hero (the plugin's tile in its tint,
// title, settings summary and the byline), the off banner, the preferences the plugin places at
// the top (disabled while it is off) and, when it declares shortcuts, a "Commands" group with the
// editor of each shortcut, each followed by the page's extra rows for it.
//
// The shortcut editor itself belongs to the application shell (it works with the shortcut
// recorder, the bindings and the hot-key coordinator, which live above the settings library), so
// whoever builds a page hands in the function that makes one editor per shortcut.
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
    // The editor row of one global shortcut (the shell's CapabilityShortcutEditor).
    using ShortcutEditorMaker = std::function<QWidget*(core::CapabilityShortcut shortcut)>;

    // `editors` must be given when `shortcuts` is not empty.
    CapabilityControl(SettingsAppModel& model, core::Capability capability, std::vector<core::CapabilityShortcut> shortcuts,
                      std::optional<QString> byline, ShortcutEditorMaker editors, CommandRows commandRows = {},
                      QWidget* parent = nullptr);

    core::Capability capability() const { return m_capability; }
    // The group of the top preferences; null when the plugin places none at the top.
    QWidget* topPreferences() const { return m_topRows; }
    // The "Commands" group; null when the plugin declares no shortcut.
    QWidget* commands() const { return m_commands; }

private:
    void refresh();

    SettingsAppModel& m_model;
    core::Capability m_capability;
    QWidget* m_topRows = nullptr;
    QWidget* m_commands = nullptr;
};

} // namespace vl::settings
