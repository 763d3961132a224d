#include "settings/capability_control.h"

#include "core/capability_catalog.h"
#include "core/capability_shortcut_declarations.h"
#include "settings/capability_off_banner.h"
#include "settings/hotkey_recording_link.h"
#include "settings/plugin_preference_row.h"
#include "settings/settings_app_model.h"
#include "settings/settings_group.h"
#include "settings/settings_hero.h"
#include "settings/settings_hotkey_field.h"
#include "settings/settings_palette.h"
#include "settings/settings_row_label.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace vl::settings {

using core::CapabilityCatalog;

QWidget* makeCapabilityShortcutEditor(SettingsAppModel& model, core::CapabilityShortcut shortcut, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const QString title = core::title(shortcut);
    layout->addWidget(new SettingsRowLabel(title, core::detail(shortcut, model.compatibility().macOSMajorVersion), row), 1);
    const QString owner = toString(shortcut);
    QPointer<SettingsAppModel> weak(&model);
    auto current = [weak, shortcut]() -> std::optional<core::ShortcutBinding> {
        return weak ? weak->capabilityShortcut(shortcut) : std::nullopt;
    };
    SettingsHotkeyField* field = nullptr;
    if (ShortcutRecording* recorder = model.shortcutRecorder()) {
        field = HotkeyRecordingLink::makeField(recorder, owner, title, 136, current, row);
    } else {
        // Nothing can record here: the field only shows the binding.
        field = new SettingsHotkeyField(current(), false, QString(), title, 136, {}, {}, row);
        field->setEnabled(false);
    }
    field->setObjectName(QStringLiteral("shortcut.field.") + owner);
    QObject::connect(&model, &SettingsAppModel::changed, field, [field, current] { field->setShortcut(current()); });
    layout->addWidget(field, 0, Qt::AlignVCenter);
    return row;
}

CapabilityControl::CapabilityControl(SettingsAppModel& model, core::Capability capability,
                                     std::vector<core::CapabilityShortcut> shortcuts, std::optional<QString> byline,
                                     CommandRows commandRows, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_capability(capability)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const auto descriptor = CapabilityCatalog::descriptor(capability);
    const auto tint = descriptor.tint;
    column->addWidget(new SettingsHero(
        SettingsHero::Icon::tile(descriptor.systemImage,
                                 [tint](const QPalette& palette) { return SettingsPalette::tintColor(tint, palette); }),
        descriptor.title, descriptor.settingsPage ? descriptor.settingsPage->summary : QString(), byline, this));
    column->addWidget(new CapabilityOffBanner(model, capability, this));

    const auto top = descriptor.topPreferences();
    if (!top.empty()) {
        auto* group = new SettingsGroup(std::nullopt, std::nullopt, nullptr, this);
        for (const auto& preference : top)
            group->addRow(new PluginPreferenceRow(model, capability, preference));
        m_topRows = group;
        column->addWidget(group);
    }
    if (!shortcuts.empty()) {
        auto* commands = new SettingsGroup(QStringLiteral("Commands"), std::nullopt, nullptr, this);
        for (core::CapabilityShortcut shortcut : shortcuts) {
            commands->addRow(makeCapabilityShortcutEditor(model, shortcut));
            if (commandRows) {
                for (QWidget* extra : commandRows(shortcut))
                    commands->addRow(extra);
            }
        }
        column->addWidget(commands);
    }
    connect(&model, &SettingsAppModel::changed, this, &CapabilityControl::refresh);
    refresh();
}

void CapabilityControl::refresh()
{
    if (m_topRows)
        m_topRows->setEnabled(m_model.isEnabled(m_capability));
}

} // namespace vl::settings
