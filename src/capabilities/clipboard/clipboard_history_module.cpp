#include "capabilities/clipboard/clipboard_history_module.h"

#include "capabilities/clipboard/clipboard_history_descriptor.h"
#include "capabilities/clipboard/clipboard_settings_view.h"
#include "core/shortcut_display.h"
#include "foundation/global_shortcut_coordinator.h"
#include "onboarding/first_launch_guide.h"

#include <QPointer>

namespace vl::clipboard {

namespace {
constexpr core::Capability capabilityId = core::Capability::clipboardHistory;
}

ClipboardHistoryModule::ClipboardHistoryModule(Environment environment, QObject* parent)
    : QObject(parent)
    , m_descriptor(clipboardHistoryDescriptor())
    , m_clipboard(std::move(environment.clipboard))
    , m_clipboardTab(std::move(environment.clipboardTab))
    , m_panelOf(std::move(environment.panelOf))
    , m_settingsPage(std::move(environment.settingsPage))
{
    Q_ASSERT(m_clipboard && m_clipboardTab);
}

ClipboardHistoryModule::~ClipboardHistoryModule() = default;

app::CapabilityPresentation ClipboardHistoryModule::presentation() const
{
    app::CapabilityPresentation presentation;
    presentation.settingsPage = m_settingsPage;
    presentation.settingsNotes.push_back({QStringLiteral("History"), clipboardHistoryNote()});
    return presentation;
}

void ClipboardHistoryModule::apply(const app::CapabilityContext& context)
{
    m_palette = m_panelOf ? m_panelOf(context) : std::nullopt;
    registerShortcut(context);
    const bool on = context.isEnabled(capabilityId);
    m_clipboard->setEnabled(on);
    if (on)
        m_clipboard->start();
    else
        m_clipboard->stop();
}

void ClipboardHistoryModule::turnOff(const app::CapabilityContext& context)
{
    const auto panel = m_panelOf ? m_panelOf(context) : std::nullopt;
    if (panel && panel->closeIfShowing)
        panel->closeIfShowing();
    m_clipboard->setEnabled(false);
    m_clipboard->stop();
}

std::shared_ptr<const onboarding::FirstLaunchGuide> ClipboardHistoryModule::setupCard(const app::CapabilityContext& context)
{
    // How to try it, with the shortcut the user has now; the shortcut rows come from the plugin's
    // bound shortcuts.
    auto guide = std::make_shared<onboarding::FirstLaunchGuide>();
    const auto binding = context.binding(core::CapabilityShortcut::clipboardHistory);
    guide->tryHint = tryHint(binding ? std::optional<QString>(core::ShortcutDisplay::text(*binding)) : std::nullopt);
    guide->result = [] { return std::optional<QString>(); };
    return guide;
}

QString ClipboardHistoryModule::tryHint(const std::optional<QString>& shortcutDisplay)
{
    return QStringLiteral("Copy two things, then ")
           + (shortcutDisplay ? QStringLiteral("press ") + *shortcutDisplay
                              : QStringLiteral("open Quick Search’s Clipboard tab"))
           + QStringLiteral(".");
}

void ClipboardHistoryModule::registerShortcut(const app::CapabilityContext& context)
{
    if (!context.shortcuts)
        return;
    const QString name = core::toString(core::CapabilityShortcut::clipboardHistory);
    const auto binding = context.binding(core::CapabilityShortcut::clipboardHistory);
    if (context.isEnabled(capabilityId) && binding) {
        QPointer<ClipboardHistoryModule> self(this);
        context.shortcuts->registerShortcut(name, *binding, [self] {
            if (self && self->m_palette && self->m_palette->toggle)
                self->m_palette->toggle();
        });
    } else {
        context.shortcuts->unregisterShortcut(name);
    }
}

} // namespace vl::clipboard
