#include "capabilities/screengrabs/settings/screengrabs_settings_page.h"

#include "capabilities/screengrabs/history/screengrab_copies.h"
#include "capabilities/screengrabs/screengrabs_settings.h"
#include "core/capability_shortcut_declarations.h"
#include "framework/capability_services.h"
#include "platform/ui/system_color.h"
#include "platform/ui/system_symbol.h"
#include "core/capability_catalog.h"
#include "core/shortcut_display.h"
#include "settings/plugins/plugin_settings_page.h"
#include "settings/plugins/plugins_settings_view.h"
#include "settings/settings_app_model.h"
#include "settings/widgets/divided_rows.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_note.h"
#include "settings/widgets/settings_switch.h"
#include "settings/widgets/settings_toggle_row.h"
#include "share/settings/share_settings_page.h"
#include "shortcuts/system_screenshot_shortcut_takeover.h"
#include "support/joined_list.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>


namespace vl::screengrabs {

namespace {

using Row = ScreenshotsSettingsRow;

// A symbol in a colour beside a text: the watcher's status line.
QWidget* statusLine(const QString& symbol, const QString& text, const settings::SettingsLabel::ColorRule& colour,
                    const QString& identifier)
{
    auto* line = new QWidget;
    line->setObjectName(identifier);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(line);
    icon->setPixmap(platform::SystemSymbol::pixmap(symbol, 14, colour(line->palette()), line->devicePixelRatioF()));
    layout->addWidget(icon);
    auto* label = new settings::SettingsLabel(text, line);
    label->setColorRule(colour);
    label->setObjectName(identifier + QStringLiteral(".label"));
    layout->addWidget(label, 1);
    return line;
}

settings::SettingsLabel::ColorRule systemTint(platform::SystemColor colour)
{
    return [colour](const QPalette& palette) { return platform::systemColor(colour, palette); };
}

} // namespace

QString screengrabsFolderDisplayName(const QString& path)
{
    return ScreengrabCopies::folderDisplayName(path);
}

QString ScreenshotsSettingsGroup::aboutText(const std::optional<QString>& screenshotFolderName)
{
    const QString where = screenshotFolderName
                              ? QStringLiteral("where the desktop saves screenshots (") + *screenshotFolderName + u')'
                              : QStringLiteral("where the desktop saves screenshots");
    return QStringLiteral("Every screenshot from these hotkeys, and from the desktop's own tools while Clipboard "
                          "History is on, is kept in the Vellumet folder's screengrabs folder for the ScreenGrabs "
                          "tab, and appears in Clipboard History while it's on, ready to paste. A copy is also ") +
           where +
           QStringLiteral("; deleting or moving it leaves the screenshot in ScreenGrabs. With Copy new screenshots "
                          "on, each also goes on the clipboard unless you've copied something since it was saved; a "
                          "hotkey that opens the editor copies only when you Save.");
}

QString ScreenshotsSettingsGroup::recordingsAboutText()
{
    return QStringLiteral("Every recording you keep is saved in the Vellumet folder's screengrabs folder for the "
                          "ScreenGrabs tab, and a copy of its folder goes where the desktop saves screenshots; "
                          "deleting or moving the copy leaves the recording in ScreenGrabs.");
}

std::vector<QWidget*> screengrabsGroupRows(const QString& group)
{
    if (group != QStringLiteral("Recordings"))
        return {};
    // Recording needs no particular version of the system here: the note always tells where
    // kept recordings go.
    auto* note = new settings::SettingsNote(ScreenshotsSettingsGroup::recordingsAboutText());
    note->setObjectName(QStringLiteral("plugin.screenshotTools.recordingsAbout"));
    note->setAccessibleName(ScreenshotsSettingsGroup::recordingsAboutText());
    return {note};
}

ScreenshotsSettingsGroup::ScreenshotsSettingsGroup(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("settings.screengrabs.screenshots"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!m_inputs.displayName)
        m_inputs.displayName = &screengrabsFolderDisplayName;
    if (m_inputs.service)
        connect(m_inputs.service, &ScreenshotService::statusChanged, this, &ScreenshotsSettingsGroup::rebuild);
    if (m_inputs.settings)
        connect(m_inputs.settings, &ScreengrabsSettings::changed, this, &ScreenshotsSettingsGroup::rebuild);
    rebuild();
}

void ScreenshotsSettingsGroup::rebuild()
{
    // The group is made once: its switch may be the sender of the change that brought us here
    // (a toggle writes the setting, the setting reports a change), and a switch deleted inside its
    // own signal is used again by Qt on the way out. Only the status rows are replaced; the rows
    // container deletes them on a later turn of the event loop.
    auto* group = static_cast<settings::SettingsGroup*>(m_group);
    if (!group) {
        group = new settings::SettingsGroup(QStringLiteral("Screenshots"), std::nullopt, nullptr, this);
        m_group = group;
        layout()->addWidget(group);
        m_copies = new settings::SettingsToggleRow(
            new settings::SettingsLabel(QStringLiteral("Copy new screenshots to the clipboard")));
        m_copies->toggle()->setAccessibleName(QStringLiteral("Copy new screenshots to the clipboard"));
        m_copies->toggle()->setChecked(m_inputs.settings && m_inputs.settings->copiesScreenshotsToClipboard());
        QPointer<ScreengrabsSettings> settings = m_inputs.settings;
        connect(m_copies->toggle(), &QAbstractButton::toggled, m_copies, [settings](bool on) {
            if (settings)
                settings->setCopiesScreenshotsToClipboard(on);
        });
        group->addRow(m_copies);
        m_about = new settings::SettingsNote(QString());
        m_about->setObjectName(QStringLiteral("settings.screengrabs.about"));
        group->addRow(m_about);
    }
    for (; m_statusRowCount > 0; --m_statusRowCount)
        group->rows()->removeRow(0);
    m_rows.clear();

    using K = ScreenshotStatus::Kind;
    const ScreenshotStatus status = m_inputs.service ? m_inputs.service->status() : ScreenshotStatus{K::notWatching, {}};
    const QString name = status.folder.isEmpty() ? QString() : m_inputs.displayName(status.folder);
    const auto secondary = [](const QPalette& palette) { return palette.color(QPalette::PlaceholderText); };
    const auto addStatusRow = [&](QWidget* row, Row shown) {
        group->rows()->insertRow(m_statusRowCount++, row);
        m_rows.push_back(shown);
    };
    switch (status.kind) {
    case K::watching:
        addStatusRow(statusLine(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Watching ") + name,
                                systemTint(platform::SystemColor::green), QStringLiteral("settings.screengrabs.watching")),
                     Row::watching);
        break;
    case K::folderAccessDenied:
        addStatusRow(statusLine(QStringLiteral("exclamationmark.triangle.fill"),
                                QStringLiteral("Vellumet can’t read ") + name, systemTint(platform::SystemColor::orange),
                                QStringLiteral("settings.screengrabs.folderAccessDenied")),
                     Row::folderAccessDenied);
        addStatusRow(new settings::SettingsNote(
                         QStringLiteral("Check the folder's permissions in the file manager, then return to Vellumet.")),
                     Row::folderAccessHelp);
        break;
    case K::folderUnavailable:
        addStatusRow(statusLine(QStringLiteral("exclamationmark.triangle.fill"), name + QStringLiteral(" is unavailable"),
                                systemTint(platform::SystemColor::orange),
                                QStringLiteral("settings.screengrabs.folderUnavailable")),
                     Row::folderUnavailable);
        addStatusRow(new settings::SettingsNote(
                         QStringLiteral("Vellumet keeps checking and resumes when the screenshot folder is available.")),
                     Row::folderUnavailableHelp);
        break;
    case K::stopped:
        addStatusRow(statusLine(QStringLiteral("pause.circle"), QStringLiteral("Off"), secondary,
                                QStringLiteral("settings.screengrabs.off")),
                     Row::off);
        break;
    case K::notWatching:
        break;
    }

    const bool copies = m_inputs.settings && m_inputs.settings->copiesScreenshotsToClipboard();
    if (m_copies->toggle()->isChecked() != copies)
        m_copies->toggle()->setChecked(copies);
    m_rows.push_back(Row::copiesScreenshotsToClipboard);

    std::optional<QString> folderName;
    if (!status.folder.isEmpty())
        folderName = name;
    m_about->setText(aboutText(folderName));
    m_rows.push_back(Row::about);
}

SystemShortcutsLeftToMacOS::SystemShortcutsLeftToMacOS(ScreengrabsSettings& settings, settings::SettingsAppModel& model,
                                                       std::function<void()> takeOverSystemShortcuts, QWidget* parent)
    : QWidget(parent)
    , m_settings(&settings)
    , m_model(&model)
{
    setObjectName(QStringLiteral("settings.screengrabs.systemShortcuts"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* group = new settings::SettingsGroup(title, std::nullopt, nullptr, this);
    layout->addWidget(group);
    m_note = new settings::SettingsNote(QString(), systemTint(platform::SystemColor::orange));
    m_note->setObjectName(QStringLiteral("settings.screengrabs.systemShortcuts.note"));
    group->addRow(m_note);
    auto* row = new QWidget;
    auto* buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto* button = new settings::SettingsButton(QStringLiteral("Use Them for ScreenGrabs"));
    button->setObjectName(buttonIdentifier);
    buttons->addWidget(button);
    buttons->addStretch(1);
    group->addRow(row);
    connect(button, &QAbstractButton::clicked, this, [action = std::move(takeOverSystemShortcuts)] {
        if (action)
            action();
    });
    connect(&settings, &ScreengrabsSettings::changed, this, &SystemShortcutsLeftToMacOS::update);
    connect(&model, &settings::SettingsAppModel::changed, this, &SystemShortcutsLeftToMacOS::update);
    update();
}

QString SystemShortcutsLeftToMacOS::noteText(const QSet<QString>& leftToDesktop)
{
    QStringList keys;
    for (const QString& glyphs :
         shortcuts::SystemScreenshotShortcutTakeover::hotKeys(shortcuts::HotKeyIds(leftToDesktop.begin(), leftToDesktop.end())))
        keys << core::ShortcutDisplay::text(glyphs, core::ShortcutScope::global);
    return QStringLiteral("Linux still uses ") + support::joinedList(keys)
           + QStringLiteral(" on this computer, the same keys as ScreenGrabs' synced shortcuts.");
}

void SystemShortcutsLeftToMacOS::update()
{
    const QSet<QString> left = m_settings ? m_settings->systemShortcutsLeftToMacOS() : QSet<QString>();
    m_shown = !left.isEmpty() && m_model && m_model->isEnabled(core::Capability::screenshotTools);
    if (m_shown) {
        const QString text = noteText(left);
        m_note->setText(text);
        m_note->setAccessibleName(text);
    }
    // Before the page takes it in it is only ever hidden: shown without a parent, it would be a
    // window of its own.
    if (!m_shown)
        hide();
    else if (parentWidget())
        show();
}

std::vector<QWidget*> screengrabsEditorSwitches(ScreengrabsSettings& settings, core::CapabilityShortcut shortcut)
{
    const auto hotkey = screenshotHotkey(shortcut);
    if (!hotkey)
        return {};
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(24, 0, 0, 0);
    auto* row = new settings::SettingsToggleRow(new settings::SettingsLabel(QStringLiteral("Open the editor after the screenshot")), holder);
    layout->addWidget(row);
    settings::SettingsSwitch* toggle = row->toggle();
    toggle->setObjectName(opensEditorSettingKey(*hotkey));
    toggle->setAccessibleName(QStringLiteral("Open the editor after ") + core::title(shortcut));
    toggle->setChecked(settings.hotkeysOpeningEditor().contains(*hotkey));
    QPointer<ScreengrabsSettings> held(&settings);
    const ScreenshotHotkey which = *hotkey;
    QObject::connect(toggle, &QAbstractButton::toggled, toggle, [held, which](bool on) {
        if (held)
            held->setOpensEditor(on, which);
    });
    QObject::connect(&settings, &ScreengrabsSettings::changed, toggle, [held, which, toggle] {
        if (held && toggle->isChecked() != held->hotkeysOpeningEditor().contains(which))
            toggle->setChecked(held->hotkeysOpeningEditor().contains(which));
    });
    return {holder};
}

QString screengrabsTabKey(const std::vector<core::QuickSearchTab>& visibleTabs)
{
    const QString key = settings::PluginsListRow::tabKeyText(
        visibleTabs, core::CapabilityCatalog::descriptor(core::Capability::screenshotTools));
    return key.startsWith(QStringLiteral("Ctrl+")) ? key : QString();
}

QWidget* makeScreengrabsSettingsPage(const app::CapabilitySettingsFace& face, ScreengrabsSettings& settings,
                                     ScreenshotService& service, bool recordsScreen, QWidget* sharing,
                                     std::function<void()> takeOverSystemShortcuts)
{
    settings::PluginSettingsPage::Extras extras;
    if (!recordsScreen)
        extras.unavailableGroups = {QStringLiteral("Recordings")};
    extras.abovePreferences = new ScreenshotsSettingsGroup({&settings, &service, {}});
    // Below the preferences: the desktop's screenshot keys left to it, then the Sharing groups,
    // which name ScreenGrabs' tab by its key now.
    auto* leftToDesktop = new SystemShortcutsLeftToMacOS(settings, *face.model, std::move(takeOverSystemShortcuts));
    extras.custom = leftToDesktop;
    if (sharing) {
        auto* custom = new QWidget;
        auto* column = new QVBoxLayout(custom);
        column->setContentsMargins(0, 0, 0, 0);
        // The page's own spacing between groups.
        column->setSpacing(16);
        column->addWidget(leftToDesktop);
        column->addWidget(sharing);
        extras.custom = custom;
    }
    extras.groupRows = &screengrabsGroupRows;
    auto* shareContent = qobject_cast<share::ShareSettingsContent*>(sharing);
    if (!shareContent && sharing)
        shareContent = sharing->findChild<share::ShareSettingsContent*>();
    if (shareContent && face.model) {
        QPointer<settings::SettingsAppModel> model(face.model);
        shareContent->setScreengrabsTabKey([model]() -> QString {
            if (!model)
                return {};
            return screengrabsTabKey(model->visibleQuickSearchTabs());
        });
    }
    QPointer<ScreengrabsSettings> held(&settings);
    extras.commandRows = [held](core::CapabilityShortcut shortcut) -> std::vector<QWidget*> {
        if (!held)
            return {};
        return screengrabsEditorSwitches(*held, shortcut);
    };
    auto* page = new settings::PluginSettingsPage(*face.model, core::Capability::screenshotTools, face.shortcutEditors,
                                                  std::move(extras));
    face.adoptBy(page);
    return page;
}

} // namespace vl::screengrabs
