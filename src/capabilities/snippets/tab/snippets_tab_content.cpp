#include "capabilities/snippets/tab/snippets_tab_content.h"

#include "framework/notices/notch_notice_presenting.h"
#include "platform/ui/system_color.h"

#include <algorithm>

namespace vl::snippets {

SnippetsTabContent::SnippetsTabContent(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    if (m_environment.store) {
        connect(m_environment.store, &SnippetStore::snippetsChanged, this, &SnippetsTabContent::contentChanged);
        connect(m_environment.store, &SnippetStore::libraryStateChanged, this, &SnippetsTabContent::contentChanged);
    }
}

SnippetsTabContent::~SnippetsTabContent() = default;

bool SnippetsTabContent::isSnippetsOn() const
{
    return m_environment.isEnabled && m_environment.isEnabled();
}

SnippetTabContent SnippetsTabContent::content(const QString& query) const
{
    if (!m_environment.store)
        return isSnippetsOn() ? SnippetTabContent::empty() : SnippetTabContent::disabled();
    return SnippetTabContent::of(isSnippetsOn(), m_environment.store->libraryState(), m_environment.store->snippets(),
                                 query);
}

std::optional<Snippet> SnippetsTabContent::snippet(int row, const QString& query) const
{
    SnippetTabContent shown = content(query);
    if (row < 0 || row >= int(shown.entries.size()))
        return std::nullopt;
    return std::move(shown.entries[std::size_t(row)]);
}

std::vector<QUuid> SnippetsTabContent::shownIDs(const QString& query) const
{
    std::vector<QUuid> ids;
    for (const Snippet& shown : content(query).entries)
        ids.push_back(shown.id);
    return ids;
}

void SnippetsTabContent::copySnippet(const Snippet& chosen, const app::QuickSearchContentActions& actions)
{
    if (!m_environment.store)
        return;
    if (const auto handOver = m_environment.store->handOver(chosen, actions.warn); handOver && m_environment.copyText)
        m_environment.copyText(*handOver, actions);
}

void SnippetsTabContent::pasteSnippet(const Snippet& chosen, const app::QuickSearchContentActions& actions)
{
    if (!m_environment.store)
        return;
    if (const auto handOver = m_environment.store->handOver(chosen, actions.warn); handOver && m_environment.pasteText)
        m_environment.pasteText(*handOver, actions);
}

void SnippetsTabContent::requestEditor(const SnippetEditorRequest& request,
                                       const app::QuickSearchContentActions& actions)
{
    if (m_environment.store && m_environment.store->libraryState().isWritable())
        m_environment.store->setEditorRequest(request);
    if (actions.openSettings)
        actions.openSettings(settingsSection());
}

void SnippetsTabContent::deleteSnippet(const Snippet& chosen)
{
    try {
        if (!m_environment.store)
            throw SnippetStoreError(SnippetStoreError::Kind::notFound);
        m_environment.store->remove({chosen.id});
    } catch (const std::exception&) {
        // Whatever went wrong, the user hears only that the snippet stayed.
        if (m_environment.notices)
            m_environment.notices->notify(deleteFailedNotice(), QStringLiteral("exclamationmark.triangle.fill"),
                                          platform::systemColor(platform::SystemColor::orange, true));
    }
}

void SnippetsTabContent::requestDeletion(const Snippet& chosen, const QString& query,
                                         const app::QuickSearchContentActions& actions)
{
    const std::vector<QUuid> ids = shownIDs(query);
    const auto found = std::find(ids.begin(), ids.end(), chosen.id);
    if (found != ids.end() && actions.deleteRow)
        actions.deleteRow(int(found - ids.begin()));
}

SnippetTabActions SnippetsTabContent::makeActions(const QString& query, const app::QuickSearchContentActions& actions)
{
    QPointer<SnippetsTabContent> self(this);
    SnippetTabActions made;
    made.copy = [self, actions](const Snippet& chosen) {
        if (self)
            self->copySnippet(chosen, actions);
    };
    made.paste = [self, actions](const Snippet& chosen) {
        if (self)
            self->pasteSnippet(chosen, actions);
    };
    made.edit = [self, actions](const Snippet& chosen) {
        if (self)
            self->requestEditor(SnippetEditorRequest::edit(chosen.id), actions);
    };
    made.create = [self, actions] {
        if (self)
            self->requestEditor(SnippetEditorRequest::makeNew(), actions);
    };
    made.openSettings = [actions] {
        if (actions.openSettings)
            actions.openSettings(settingsSection());
    };
    made.requestDelete = [self, query, actions](const Snippet& chosen) {
        if (self)
            self->requestDeletion(chosen, query, actions);
    };
    return made;
}

int SnippetsTabContent::rowCount(const QString& query) const
{
    return int(content(query).entries.size());
}

void SnippetsTabContent::activate(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    if (const auto chosen = snippet(row, query))
        copySnippet(*chosen, actions);
}

void SnippetsTabContent::activateWithCommand(int row, const QString& query,
                                             const app::QuickSearchContentActions& actions)
{
    activate(row, query, actions);
}

void SnippetsTabContent::commandClick(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    activate(row, query, actions);
}

void SnippetsTabContent::copy(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    activate(row, query, actions);
}

void SnippetsTabContent::paste(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    if (const auto chosen = snippet(row, query))
        pasteSnippet(*chosen, actions);
}

bool SnippetsTabContent::canPaste(int row, const QString& query) const
{
    (void)row;
    (void)query;
    return true;
}

bool SnippetsTabContent::deleteRow(int row, const QString& query)
{
    // Never without asking: the confirmation below deletes.
    (void)row;
    (void)query;
    return false;
}

std::optional<app::QuickSearchDeletionConfirmation> SnippetsTabContent::deletionConfirmation(int row,
                                                                                           const QString& query) const
{
    const auto chosen = snippet(row, query);
    if (!chosen)
        return std::nullopt;
    QPointer<SnippetsTabContent> self(const_cast<SnippetsTabContent*>(this));
    app::QuickSearchDeletionConfirmation confirmation;
    confirmation.title = QStringLiteral("Delete this snippet?");
    confirmation.message = QStringLiteral("“") + chosen->name + QStringLiteral("” will be removed from this computer.");
    confirmation.confirmTitle = QStringLiteral("Delete");
    confirmation.deleteAction = [self, held = *chosen] {
        if (self)
            self->deleteSnippet(held);
    };
    return confirmation;
}

void SnippetsTabContent::performCommandKey(const QString& character, int row, const QString& query,
                                           const app::QuickSearchContentActions& actions)
{
    if (!isSnippetsOn())
        return;
    if (character == QLatin1String("n")) {
        requestEditor(SnippetEditorRequest::makeNew(), actions);
    } else if (character == QLatin1String("e")) {
        if (const auto chosen = snippet(row, query))
            requestEditor(SnippetEditorRequest::edit(chosen->id), actions);
    }
}

QWidget* SnippetsTabContent::resultsView(const app::QuickSearchContentContext& context)
{
    QPointer<SnippetsTabContent> self(this);
    auto click = [self, clickRow = context.clickRow](const core::QuickSearchClick& clicked, const Snippet& chosen) {
        if (!self || !clickRow)
            return;
        const QUuid id = chosen.id;
        clickRow(clicked, [self, id](const QString& query) -> std::optional<int> {
            if (!self)
                return std::nullopt;
            const std::vector<QUuid> ids = self->shownIDs(query);
            const auto found = std::find(ids.begin(), ids.end(), id);
            return found == ids.end() ? std::nullopt : std::optional<int>(int(found - ids.begin()));
        });
    };
    auto* results = new SnippetTabResults(content(context.query), context.selection, std::move(click),
                                          makeActions(context.query, context.actions));
    // The view follows the library while it shows, for the query it was made for.
    connect(this, &SnippetsTabContent::contentChanged, results,
            [this, results, query = context.query] { results->setContent(content(query)); });
    return results;
}

} // namespace vl::snippets
