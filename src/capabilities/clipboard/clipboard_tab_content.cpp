#include "capabilities/clipboard/clipboard_tab_content.h"

#include "capabilities/clipboard/clipboard_results_view.h"

#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include <algorithm>

namespace vl::clipboard {

bool isWebLink(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isSpace(); }))
        return false;
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

ClipboardTabContent::ClipboardTabContent(Environment environment)
    : m_environment(std::move(environment))
{
}

ClipboardTabContent::~ClipboardTabContent()
{
    *m_alive = false;
}

bool ClipboardTabContent::passesFilter(const ClipboardEntry& entry, ClipboardTabFilter filter,
                                       const QDateTime& now) const
{
    switch (filter) {
    case ClipboardTabFilter::text:
        return !entry.isImage() && !isWebLink(entry.text);
    case ClipboardTabFilter::images:
        return entry.isImage();
    case ClipboardTabFilter::links:
        return !entry.isImage() && isWebLink(entry.text);
    case ClipboardTabFilter::today:
        return entry.capturedAt.toLocalTime().date() == now.toLocalTime().date();
    case ClipboardTabFilter::thisWeek: {
        int entryYear = 0, nowYear = 0;
        const int entryWeek = entry.capturedAt.toLocalTime().date().weekNumber(&entryYear);
        const int nowWeek = now.toLocalTime().date().weekNumber(&nowYear);
        return entryWeek == nowWeek && entryYear == nowYear;
    }
    case ClipboardTabFilter::other:
        return false;
    }
    return false;
}

bool ClipboardTabContent::matchesQuery(const ClipboardEntry& entry, const QString& query) const
{
    QString searchText;
    if (entry.isImage()) {
        const QString kind = entry.isScreenCapture ? QStringLiteral("Screenshot") : QStringLiteral("Image");
        const QString name = entry.sourcePath ? QFileInfo(*entry.sourcePath).completeBaseName() : QStringLiteral("Image");
        searchText = kind + QLatin1Char(' ') + name + QLatin1Char(' ') + entry.mediaPasteboardType.value_or(QString());
    } else {
        searchText = entry.text;
    }
    if (searchText.contains(query, Qt::CaseInsensitive))
        return true;
    if (entry.sourceApp && ClipboardSourceTracker::matchesAtWordStart(query, entry.sourceApp->name))
        return true;
    return entry.sourceDomain && ClipboardSourceTracker::domainMatches(query, *entry.sourceDomain);
}

std::vector<ClipboardEntry> ClipboardTabContent::shownEntries(const QString& query) const
{
    const QString trimmed = query.trimmed();
    const auto filter = m_environment.filter ? m_environment.filter() : std::nullopt;
    const QDateTime now = m_environment.now ? m_environment.now() : QDateTime::currentDateTime();
    std::vector<ClipboardEntry> shown;
    if (!m_environment.clipboard)
        return shown;
    for (const ClipboardEntry& entry : m_environment.clipboard->entries()) {
        if (entry.isHiddenFromClipboardTab)
            continue;
        if (filter && !passesFilter(entry, *filter, now))
            continue;
        if (!trimmed.isEmpty() && !matchesQuery(entry, trimmed))
            continue;
        shown.push_back(entry);
        if (int(shown.size()) == shownLimit)
            break;
    }
    return shown;
}

std::optional<ClipboardEntry> ClipboardTabContent::entry(int row, const QString& query) const
{
    const auto shown = shownEntries(query);
    if (row < 0 || row >= int(shown.size()))
        return std::nullopt;
    return shown[size_t(row)];
}

std::vector<QUuid> ClipboardTabContent::shownEntryIDs(const QString& query) const
{
    std::vector<QUuid> ids;
    for (const ClipboardEntry& entry : shownEntries(query))
        ids.push_back(entry.id);
    return ids;
}

int ClipboardTabContent::rowCount(const QString& query) const
{
    return int(shownEntries(query).size());
}

void ClipboardTabContent::activate(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    const auto found = entry(row, query);
    if (found && actions.copyClipboardEntry)
        actions.copyClipboardEntry(*found);
}

void ClipboardTabContent::activateWithCommand(int row, const QString& query,
                                              const app::QuickSearchContentActions& actions)
{
    activate(row, query, actions);
}

void ClipboardTabContent::commandClick(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    const auto found = entry(row, query);
    if (!found)
        return;
    if (actions.editClipboardImage && actions.editClipboardImage(*found))
        return;
    if (actions.copyClipboardEntry)
        actions.copyClipboardEntry(*found);
}

void ClipboardTabContent::copy(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    activate(row, query, actions);
}

void ClipboardTabContent::paste(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    const auto found = entry(row, query);
    if (found && actions.pasteClipboardEntry)
        actions.pasteClipboardEntry(*found);
}

bool ClipboardTabContent::canPaste(int row, const QString& query) const
{
    (void)row;
    (void)query;
    return true;
}

bool ClipboardTabContent::deleteRow(int row, const QString& query)
{
    const auto found = entry(row, query);
    if (!found || !m_environment.clipboard)
        return false;
    m_environment.clipboard->deleteEntry(*found);
    return true;
}

app::QuickSearchFooterActions ClipboardTabContent::footerActions(int row, const QString& query) const
{
    const core::QuickSearchTab served = tab();
    const auto found = entry(row, query);
    const bool screenGrabs = m_environment.isScreenGrabsOn && m_environment.isScreenGrabsOn();
    if (screenGrabs && found && found->isImage())
        return {served.primaryActionTitle(),
                {core::QuickSearchKeyAction::paste(QStringLiteral("Paste")), core::QuickSearchKeyAction::edit(),
                 core::QuickSearchKeyAction::deleteAction(QStringLiteral("Delete"))}};
    return {served.primaryActionTitle(), served.secondaryActions()};
}

void ClipboardTabContent::performCommandKey(const QString& character, int row, const QString& query,
                                            const app::QuickSearchContentActions& actions)
{
    if (character != QLatin1String("e"))
        return;
    const auto found = entry(row, query);
    if (found && actions.editClipboardImage)
        actions.editClipboardImage(*found);
}

QWidget* ClipboardTabContent::resultsView(const app::QuickSearchContentContext& context)
{
    ClipboardResultsView::Config config;
    config.entries = shownEntries(context.query);
    config.selection = context.selection;
    std::weak_ptr<bool> alive = m_alive;
    config.click = [alive, this, clickRow = context.clickRow](const ClipboardEntry& clicked,
                                                             const core::QuickSearchClick& click) {
        const auto held = alive.lock();
        if (!held || !*held || !clickRow)
            return;
        const QUuid id = clicked.id;
        clickRow(click, [alive, this, id](const QString& query) -> std::optional<int> {
            const auto still = alive.lock();
            if (!still || !*still)
                return std::nullopt;
            const auto ids = shownEntryIDs(query);
            const auto found = std::find(ids.begin(), ids.end(), id);
            return found == ids.end() ? std::nullopt : std::optional<int>(int(found - ids.begin()));
        });
    };
    config.copy = context.actions.copyClipboardEntry;
    config.paste = context.actions.pasteClipboardEntry;
    if (m_environment.isScreenGrabsOn && m_environment.isScreenGrabsOn() && context.actions.editClipboardImage) {
        config.edit = [edit = context.actions.editClipboardImage](const ClipboardEntry& entry) { edit(entry); };
    }
    QPointer<ClipboardHistoryService> clipboard = m_environment.clipboard;
    config.remove = [clipboard](const ClipboardEntry& entry) {
        if (clipboard)
            clipboard->deleteEntry(entry);
    };
    config.clear = [clipboard] {
        if (clipboard)
            clipboard->clear();
    };
    config.confirmationPresentationChanged = context.confirmationPresentationChanged;
    config.emptyTitle = QStringLiteral("No clipboard items yet");
    config.clearTitle = QStringLiteral("Clear clipboard history?");
    config.clearMessage = QStringLiteral("This clears the Clipboard tab. Screenshots stay in the Screenshots tab.");
    if (clipboard && clipboard->holdsALaterBuildsFile())
        config.clearMessage += QStringLiteral(" A newer version of Vellumet wrote the history file; clearing replaces it.");
    auto* view = new ClipboardResultsView(std::move(config));
    // A copy made while the tab shows appears at once; the panel reads the footer again.
    if (clipboard) {
        QObject::connect(clipboard, &ClipboardHistoryService::entriesChanged, view,
                         [alive, this, view, query = context.query] {
                             const auto held = alive.lock();
                             if (held && *held)
                                 view->setEntries(shownEntries(query));
                         });
    }
    return view;
}

} // namespace vl::clipboard
