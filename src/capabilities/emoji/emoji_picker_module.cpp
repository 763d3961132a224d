#include "capabilities/emoji/emoji_picker_module.h"

#include "capabilities/emoji/emoji_picker_descriptor.h"
#include "foundation/global_shortcut_coordinator.h"

#include <QTimer>

namespace vl::emoji {

EmojiPickerModule::EmojiPickerModule(Environment environment, QObject* parent)
    : QObject(parent), m_descriptor(emojiPickerDescriptor()), m_recents(environment.recents),
      m_environment(std::move(environment))
{
    EmojiTabContent::Environment tab;
    tab.recents = m_recents.get();
    tab.isEnabled = m_environment.isEnabled;
    tab.setting = m_environment.settings;
    tab.loadLibrary = m_environment.loadLibrary;
    m_emojiTab = std::make_unique<EmojiTabContent>(core::QuickSearchTab{QStringLiteral("emoji")}, std::move(tab));
}

EmojiPickerModule::~EmojiPickerModule() = default;

void EmojiPickerModule::apply(const app::CapabilityContext& context)
{
    m_palette = m_environment.panelOf ? m_environment.panelOf(context) : std::nullopt;
    const bool enabled = context.isEnabled(core::Capability::emojiPicker);

    if (context.shortcuts) {
        const QString name = core::toString(core::CapabilityShortcut::emojiPicker);
        const auto binding = context.binding(core::CapabilityShortcut::emojiPicker);
        if (enabled && binding) {
            QPointer<EmojiPickerModule> self(this);
            context.shortcuts->registerShortcut(name, *binding, [self] {
                if (self && self->m_palette && self->m_palette->toggle)
                    self->m_palette->toggle();
            });
        } else {
            context.shortcuts->unregisterShortcut(name);
        }
    }

    if (m_recents) {
        if (m_emojiTab->remembersRecent()) {
            m_recents->setRemembered(true);
        } else {
            if (m_recents->remembered() == std::optional<bool>(true))
                m_recents->forget();
            else
                m_recents->clearIfWritable();
            m_recents->setRemembered(false);
        }
    }

    if (enabled && m_emojiTab->showsInQuickSearch() && !m_earlyLoadScheduled) {
        m_earlyLoadScheduled = true;
        QTimer::singleShot(m_environment.earlyLoadDelay, this, [this] {
            m_earlyLoadScheduled = false;
            if (m_emojiTab->isEnabled() && m_emojiTab->showsInQuickSearch())
                m_emojiTab->ensureLoaded();
        });
    }
}

void EmojiPickerModule::turnOff(const app::CapabilityContext& context)
{
    const auto panel = m_environment.panelOf ? m_environment.panelOf(context) : std::nullopt;
    if (panel && panel->isShowing && panel->close && panel->isShowing())
        panel->close();
}

std::shared_ptr<const onboarding::FirstLaunchGuide> EmojiPickerModule::setupCard(const app::CapabilityContext& context)
{
    // The onboarding guide lives above the capability libraries.
    (void)context;
    return nullptr;
}

std::function<std::vector<EmojiSearchResult>(const QString&)> EmojiPickerModule::quickSearchProvider() const
{
    return [tab = QPointer<EmojiTabContent>(m_emojiTab.get())](const QString& query) {
        return tab ? tab->quickSearchEmoji(query) : std::vector<EmojiSearchResult>{};
    };
}

std::function<void(const EmojiSearchResult&)> EmojiPickerModule::quickSearchUse() const
{
    return [tab = QPointer<EmojiTabContent>(m_emojiTab.get())](const EmojiSearchResult& emoji) {
        if (tab)
            tab->useQuickSearchEmoji(emoji);
    };
}

} // namespace vl::emoji
