#include "app/capabilities/capability_shortcut_editor.h"

#include "app/composition/app_model.h"
#include "core/capability_catalog.h"
#include "core/capability_shortcut_declarations.h"
#include "foundation/global_shortcut_coordinator.h"
#include "platform/ui/system_color.h"
#include "settings/widgets/settings_hotkey_field.h"
#include "settings/widgets/settings_icon_button.h"
#include "settings/widgets/settings_icon_tile.h"
#include "settings/widgets/settings_note.h"
#include "settings/widgets/settings_palette.h"
#include "settings/widgets/settings_row_label.h"
#include "shortcuts/moved_shortcut_note.h"
#include "shortcuts/shortcut_bindings.h"
#include "shortcuts/shortcut_recorder_state.h"
#include "shortcuts/shortcut_replacement_prompt.h"
#include "shortcuts/shortcut_settings.h"
#include "support/main_thread.h"
#include "support/precondition.h"

#include <QHBoxLayout>
#include <QSet>
#include <QVBoxLayout>

namespace vl::app {

using core::CapabilityCatalog;
using core::ShortcutBinding;
using settings::SettingsPalette;
using shortcuts::PendingShortcutReplacement;
using shortcuts::ShortcutBindings;
using shortcuts::ShortcutOwner;
using shortcuts::ShortcutRecorderState;

namespace {

// Every editor has its own recorder, yet a recording in any row disables the restore buttons of
// all rows; the editors hear of each other's recordings through this one object.
class RecordingBroadcast : public QObject {
    Q_OBJECT

public:
    static RecordingBroadcast& shared()
    {
        static RecordingBroadcast* broadcast = new RecordingBroadcast;
        return *broadcast;
    }

Q_SIGNALS:
    void recordingChanged();
};

// The editors that exist now. A recorder announces its new identifier before it joins the
// process-wide table of recording recorders, so the rows ask each other's recorders directly.
QSet<const CapabilityShortcutEditor*>& liveEditors()
{
    static QSet<const CapabilityShortcutEditor*> editors;
    return editors;
}

bool anyRecorderRecording()
{
    for (const CapabilityShortcutEditor* editor : liveEditors()) {
        if (editor->recorder().isRecording())
            return true;
    }
    return false;
}

QColor orange(const QPalette& palette)
{
    return SettingsPalette::system(platform::SystemColor::orange, palette);
}

} // namespace

std::vector<ShortcutRowControl> ShortcutRowControl::shown(const QWidget& root)
{
    std::vector<ShortcutRowControl> controls;
    for (auto* editor : root.findChildren<CapabilityShortcutEditor*>()) {
        for (const auto& control : editor->rowControls())
            controls.push_back(control);
    }
    return controls;
}

CapabilityShortcutEditor::CapabilityShortcutEditor(const ShortcutEditorServices& services,
                                                   core::CapabilityShortcut shortcut, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_shortcut(shortcut)
{
    support::assertMainThread();
    VL_PRECONDITION(services.shortcutSettings != nullptr && services.keyEvents != nullptr,
                    "the shortcut editor needs the shortcut settings and the key events");
    m_recorder = new ShortcutRecorderState(*services.keyEvents, this);
    liveEditors().insert(this);
    const QString raw = core::toString(shortcut);
    setObjectName(QStringLiteral("shortcut.editor.") + raw);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const core::Capability capability = core::capability(shortcut);
    const auto tint = CapabilityCatalog::descriptor(capability).tint;
    auto* tile = new settings::SettingsIconTile(
        CapabilityCatalog::systemImage(capability),
        [tint](const QPalette& palette) { return SettingsPalette::tintColor(tint, palette); }, 16, this);
    row->addWidget(tile, 0, Qt::AlignVCenter);
    m_label = new settings::SettingsRowLabel(core::title(shortcut), core::detail(shortcut, services.macOSMajorVersion), this);
    row->addWidget(m_label, 1);
    row->addSpacing(12);

    m_field = new settings::SettingsHotkeyField(
        binding(), false, QString(), core::title(shortcut), fieldWidth,
        [this] {
            setRestorePending(std::nullopt);
            m_recorder->start({m_services.shortcutSettings, m_services.announce}, core::toString(m_shortcut), owner());
        },
        [this] { m_recorder->clearShortcut({m_services.shortcutSettings, m_services.announce}, owner()); }, this);
    m_field->setObjectName(QStringLiteral("shortcut.field.") + raw);
    row->addWidget(m_field, 0, Qt::AlignVCenter);

    m_restore = new settings::SettingsIconButton(QStringLiteral("arrow.counterclockwise"),
                                                 QStringLiteral("Restore default shortcut"), [this] { restoreDefault(); },
                                                 this);
    m_restore->setObjectName(QStringLiteral("shortcut.restoreDefault.") + raw);
    row->addWidget(m_restore, 0, Qt::AlignVCenter);
    column->addLayout(row);

    m_notes = new QVBoxLayout();
    m_notes->setContentsMargins(0, 0, 0, 0);
    m_notes->setSpacing(6);
    column->addLayout(m_notes);

    ShortcutBindings& bindings = services.shortcutSettings->bindings();
    connect(&bindings, &ShortcutBindings::capabilityShortcutsChanged, this, &CapabilityShortcutEditor::refresh);
    connect(&bindings, &ShortcutBindings::windowShortcutsChanged, this, &CapabilityShortcutEditor::refresh);
    connect(&bindings, &ShortcutBindings::movedShortcutsChanged, this, &CapabilityShortcutEditor::refresh);
    if (services.coordinator)
        connect(services.coordinator, &foundation::GlobalShortcutCoordinator::failuresChanged, this,
                &CapabilityShortcutEditor::refresh);
    connect(m_recorder, &ShortcutRecorderState::identifierChanged, this,
            [] { Q_EMIT RecordingBroadcast::shared().recordingChanged(); });
    connect(&RecordingBroadcast::shared(), &RecordingBroadcast::recordingChanged, this, &CapabilityShortcutEditor::refresh);
    for (auto signal : {&ShortcutRecorderState::errorChanged, &ShortcutRecorderState::liveModifiersChanged,
                        &ShortcutRecorderState::pendingReplacementChanged})
        connect(m_recorder, signal, this, &CapabilityShortcutEditor::refresh);
    refresh();
}

CapabilityShortcutEditor::~CapabilityShortcutEditor()
{
    // Disconnect first: cancelling tells the other rows, and this one is half gone.
    liveEditors().remove(this);
    disconnect(&RecordingBroadcast::shared(), nullptr, this, nullptr);
    disconnect(m_recorder, nullptr, this, nullptr);
    const bool wasRecording = m_recorder->isRecording();
    m_recorder->cancel();
    if (wasRecording)
        Q_EMIT RecordingBroadcast::shared().recordingChanged();
}

ShortcutEditorServices shortcutEditorServices(AppModel& model, shortcuts::LocalKeyEventMonitoring* keyEvents)
{
    ShortcutEditorServices services;
    services.shortcutSettings = &model.shortcutSettings();
    services.keyEvents = keyEvents;
    services.coordinator = &model.shortcuts();
    services.announce = [guarded = QPointer<AppModel>(&model)](const QString& text) {
        if (guarded)
            guarded->announce(text);
    };
    services.macOSMajorVersion = core::PluginCompatibility::current().macOSMajorVersion;
    return services;
}

settings::CapabilityControl::ShortcutEditorMaker CapabilityShortcutEditor::maker(ShortcutEditorServices services)
{
    return [services](core::CapabilityShortcut shortcut) -> QWidget* {
        return new CapabilityShortcutEditor(services, shortcut);
    };
}

ShortcutOwner CapabilityShortcutEditor::owner() const
{
    return ShortcutOwner::capability(m_shortcut);
}

std::optional<ShortcutBinding> CapabilityShortcutEditor::binding() const
{
    const auto map = m_services.shortcutSettings->bindings().capabilityShortcuts();
    const auto found = map.find(core::toString(m_shortcut));
    if (found == map.end())
        return std::nullopt;
    return found->second;
}

bool CapabilityShortcutEditor::isAvailable() const
{
    return core::isAvailable(m_shortcut, m_services.macOSMajorVersion);
}

bool CapabilityShortcutEditor::isRecording() const
{
    return m_recorder->identifier() == core::toString(m_shortcut);
}

bool CapabilityShortcutEditor::showsRestoreDefault() const
{
    const auto fallback = core::defaultBinding(m_shortcut);
    if (!fallback)
        return false;
    const auto current = binding();
    return !current || !shortcuts::isSameShortcut(*current, *fallback);
}

QAbstractButton* CapabilityShortcutEditor::restoreButton() const
{
    return showsRestoreDefault() ? m_restore : nullptr;
}

std::vector<ShortcutRowControl> CapabilityShortcutEditor::rowControls() const
{
    std::vector<ShortcutRowControl> controls{{m_shortcut, ShortcutRowControl::Control::field, m_field->isEnabled()}};
    if (showsRestoreDefault())
        controls.push_back({m_shortcut, ShortcutRowControl::Control::restoreDefault, m_restore->isEnabled()});
    return controls;
}

void CapabilityShortcutEditor::restoreDefault()
{
    const auto fallback = core::defaultBinding(m_shortcut);
    if (!fallback)
        return;
    const ShortcutBindings& bindings = m_services.shortcutSettings->bindings();
    // Conflict scans skip capability shortcuts this system cannot use: a recording shortcut that
    // holds the default on an older system does not block it.
    const auto conflicting = ShortcutBindings::ownerUsing(fallback->keyCode, fallback->modifiers, owner(),
                                                          bindings.availableCapabilityShortcuts(),
                                                          bindings.windowShortcuts());
    if (conflicting) {
        m_recorder->dismissPendingReplacement();
        setRestorePending(PendingShortcutReplacement{core::toString(m_shortcut), *fallback, *conflicting});
        return;
    }
    m_recorder->dismissPendingReplacement();
    setRestorePending(std::nullopt);
    m_services.shortcutSettings->bindings().assign(*fallback, owner());
    m_services.shortcutSettings->apply();
}

void CapabilityShortcutEditor::replaceRestored()
{
    if (!m_restorePending)
        return;
    const PendingShortcutReplacement pending = *m_restorePending;
    // Asked again as things stand now: the owner may have changed since the question was put.
    const ShortcutBindings& bindings = m_services.shortcutSettings->bindings();
    const auto now = ShortcutBindings::ownerUsing(pending.binding.keyCode, pending.binding.modifiers, owner(),
                                                  bindings.availableCapabilityShortcuts(), bindings.windowShortcuts());
    if (now && *now != pending.owner) {
        setRestorePending(PendingShortcutReplacement{pending.identifier, pending.binding, *now});
        return;
    }
    setRestorePending(std::nullopt);
    m_services.shortcutSettings->bindings().assign(pending.binding, owner());
    m_services.shortcutSettings->apply();
}

void CapabilityShortcutEditor::setRestorePending(std::optional<PendingShortcutReplacement> pending)
{
    if (pending == m_restorePending)
        return;
    m_restorePending = std::move(pending);
    if (m_restorePending && m_services.announce)
        m_services.announce(m_restorePending->announcement());
    refresh();
}

void CapabilityShortcutEditor::refresh()
{
    const bool available = isAvailable();
    m_field->setShortcut(binding());
    m_field->setRecording(isRecording());
    m_field->setLiveModifiers(m_recorder->liveModifiers());
    m_field->setEnabled(available);
    m_restore->setVisible(showsRestoreDefault());
    m_restore->setEnabled(available && !anyRecorderRecording());
    rebuildNotes();
}

void CapabilityShortcutEditor::rebuildNotes()
{
    while (QLayoutItem* item = m_notes->takeAt(0)) {
        // Later, not now: a prompt's button may be the one whose click led here.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const QString raw = core::toString(m_shortcut);
    if (const auto& error = m_recorder->error()) {
        auto* note = new settings::SettingsNote(*error, &orange, this);
        note->setObjectName(QStringLiteral("shortcut.error.") + raw);
        m_notes->addWidget(note);
    }
    if (const auto& pending = m_recorder->pendingReplacement()) {
        auto* prompt = new shortcuts::ShortcutReplacementPrompt(
            *pending, [this] { m_recorder->recheckPendingReplacement(); },
            [this] { m_recorder->dismissPendingReplacement(); }, this);
        m_notes->addWidget(prompt);
    } else if (m_restorePending) {
        auto* prompt = new shortcuts::ShortcutReplacementPrompt(
            *m_restorePending, [this] { replaceRestored(); }, [this] { setRestorePending(std::nullopt); }, this);
        m_notes->addWidget(prompt);
    }
    if (const auto move = m_services.shortcutSettings->bindings().movedShortcut(owner())) {
        auto* note = new shortcuts::MovedShortcutNote(owner(), *move, this);
        note->setObjectName(QStringLiteral("shortcut.moved.") + raw);
        m_notes->addWidget(note);
    }
    if (m_services.coordinator) {
        const auto& failures = m_services.coordinator->failures();
        if (const auto found = failures.find(raw); found != failures.end()) {
            auto* note = new settings::SettingsNote(found->second, &orange, this);
            note->setObjectName(QStringLiteral("shortcut.failure.") + raw);
            m_notes->addWidget(note);
        }
    }
}

void CapabilityShortcutEditor::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A row nobody sees must not keep capturing keys or hold the hot keys suspended.
    if (m_recorder->isRecording() || m_recorder->pendingReplacement())
        m_recorder->cancel();
    setRestorePending(std::nullopt);
}

} // namespace vl::app

#include "capability_shortcut_editor.moc"
