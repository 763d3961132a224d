#include "capabilities/coach/tab/shortcut_coach_tab_content.h"

#include "capabilities/coach/tab/shortcut_coach_results_view.h"

#include "core/shortcut_display.h"

namespace vl::coach {

using shortcuts::CoachingEvent;

ShortcutCoachTabContent::ShortcutCoachTabContent(core::QuickSearchTab tab, ShortcutCoachHistory& history,
                                                 std::function<bool()> isOn)
    : m_tab(std::move(tab))
    , m_history(&history)
    , m_isOn(std::move(isOn))
    , m_self(std::make_shared<ShortcutCoachTabContent*>(this))
{
}

ShortcutCoachTabContent::~ShortcutCoachTabContent()
{
    *m_self = nullptr;
}

ShortcutCoachTabContent::Rows ShortcutCoachTabContent::rows(const QString& query) const
{
    if (!m_isOn || !m_isOn())
        return {Outcome::off, {}};
    const QString trimmed = query.trimmed();
    std::vector<CoachingEvent> taken;
    if (m_history) {
        for (const CoachingEvent& event : m_history->events()) {
            const bool matches =
                trimmed.isEmpty() || event.actionTitle.contains(trimmed, Qt::CaseInsensitive)
                || event.applicationName.contains(trimmed, Qt::CaseInsensitive)
                || event.shortcut.contains(trimmed, Qt::CaseInsensitive)
                || core::ShortcutDisplay::text(event.shortcut, core::ShortcutScope::inWindow)
                       .contains(trimmed, Qt::CaseInsensitive);
            if (matches)
                taken.push_back(event);
        }
    }
    if (taken.empty())
        return {Outcome::nothing, {}};
    return {Outcome::rows, std::move(taken)};
}

int ShortcutCoachTabContent::rowCount(const QString& query) const
{
    return int(rows(query).events.size());
}

QWidget* ShortcutCoachTabContent::resultsView(const app::QuickSearchContentContext& context)
{
    const std::weak_ptr<ShortcutCoachTabContent*> weak = m_self;
    auto click = [weak, clickRow = context.clickRow](const core::QuickSearchClick& click, const CoachingEvent& event) {
        const auto held = weak.lock();
        if (!held || !*held || !clickRow)
            return;
        const QUuid id = event.id;
        clickRow(click, [weak, id](const QString& query) -> std::optional<int> {
            const auto self = weak.lock();
            if (!self || !*self)
                return std::nullopt;
            const auto listed = (*self)->rows(query).events;
            for (size_t i = 0; i < listed.size(); ++i) {
                if (listed[i].id == id)
                    return int(i);
            }
            return std::nullopt;
        });
    };
    return new ShortcutCoachResultsView(*this, context.query, context.selection, std::move(click),
                                        context.confirmationPresentationChanged);
}

} // namespace vl::coach
