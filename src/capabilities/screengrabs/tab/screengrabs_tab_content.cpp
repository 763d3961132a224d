#include "capabilities/screengrabs/tab/screengrabs_tab_content.h"

#include "capabilities/screengrabs/history/screenshot_index.h"
#include "capabilities/screengrabs/preview/screengrabs_preview.h"
#include "core/screenshot_clipboard.h"
#include "framework/notices/notch_notice_presenting.h"
#include "platform/ui/system_color.h"
#include "support/log.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace vl::screengrabs {

namespace {

using F = quicksearch::QuickSearchFilter;

const QString movedText = QStringLiteral("Couldn’t open the recording: it was moved or deleted.");
const QString openFailedText = QStringLiteral("Couldn’t open the recording.");

// Week-of-year equality with its year, as a calendar tells it (not a span of seven days).
bool sameWeek(const QDate& a, const QDate& b)
{
    int yearA = 0;
    int yearB = 0;
    const int weekA = a.weekNumber(&yearA);
    const int weekB = b.weekNumber(&yearB);
    return weekA == weekB && yearA == yearB;
}

bool keptByDate(const std::optional<F>& filter, const QDateTime& date, const QDateTime& now)
{
    const QDate day = date.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (*filter == F::today)
        return day == today;
    return sameWeek(day, today);
}

QString searchFolded(const QString& text)
{
    return text.toCaseFolded();
}

QList<QUrl> urls(const QStringList& files)
{
    QList<QUrl> list;
    for (const QString& file : files)
        list << QUrl::fromLocalFile(file);
    return list;
}

core::QuickSearchKeyAction moveToTrashAction()
{
    static const core::QuickSearchKeyAction action =
        core::QuickSearchKeyAction::deleteAction(QStringLiteral("Move to Trash"));
    return action;
}

} // namespace

ScreengrabsTabContent::ScreengrabsTabContent(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_agentQuestion(new ScreengrabsAgentQuestion(this))
    , m_shareQuestion(new ScreengrabsShareQuestion(this))
{
    if (m_environment.screenshots)
        connect(m_environment.screenshots, &ScreenshotIndex::screenshotsChanged, this,
                &ScreengrabsTabContent::itemsChanged);
    if (m_environment.agentDocuments)
        connect(m_environment.agentDocuments, &ScreengrabAgentDocuments::changed, this,
                &ScreengrabsTabContent::rowsChanged);
    if (m_environment.shareLinks)
        connect(m_environment.shareLinks, &ScreengrabShareLinks::changed, this, &ScreengrabsTabContent::rowsChanged);
}

ScreengrabsTabContent::~ScreengrabsTabContent() = default;

QDateTime ScreengrabsTabContent::now() const
{
    return m_environment.now ? m_environment.now() : QDateTime::currentDateTime();
}

QString ScreengrabsTabContent::recordingSearchText(const IndexedRecording& recording)
{
    return Screengrab::recordingTitle(recording.startedAt) + QStringLiteral(" video");
}

const QString& ScreengrabsTabContent::foldedSearchText(size_t place, const IndexedScreenshot& screenshot) const
{
    if (m_screenshotTexts.size() <= place)
        m_screenshotTexts.resize(place + 1);
    FoldedScreenshotText& text = m_screenshotTexts[place];
    // Most entries keep the very string they had: comparing where the characters lie is enough.
    const bool same = (text.path.constData() == screenshot.path.constData() || text.path == screenshot.path) &&
                      text.type == screenshot.entry.pasteboardType && !text.folded.isNull();
    if (!same) {
        text.path = screenshot.path;
        text.type = screenshot.entry.pasteboardType;
        text.folded = searchFolded(screenshotSearchText(screenshot));
    }
    return text.folded;
}

const QString& ScreengrabsTabContent::foldedSearchText(const IndexedRecording& recording, int localOffset) const
{
    FoldedRecordingText& text = m_recordingTexts[recording.id];
    if (text.folded.isNull() || text.startedAt != recording.startedAt || text.localOffset != localOffset) {
        text.startedAt = recording.startedAt;
        text.localOffset = localOffset;
        text.folded = searchFolded(recordingSearchText(recording));
    }
    return text.folded;
}

ScreengrabsListing ScreengrabsTabContent::items(const QString& query) const
{
    const std::vector<IndexedScreenshot> noScreenshots;
    const std::vector<IndexedScreenshot>& indexed =
        m_environment.screenshots ? m_environment.screenshots->screenshots() : noScreenshots;
    std::vector<IndexedRecording> recordings;
    if (m_environment.recordings)
        recordings = m_environment.recordings->recordings();
    const std::optional<F> filter = m_environment.filter ? m_environment.filter() : std::nullopt;
    if (m_environment.isOn && !m_environment.isOn())
        return {ScreengrabsListing::Kind::turnedOff, {}};

    const QDateTime current = now();
    const QString trimmed = query.trimmed();

    // Pointers into the index until the one copy into the listing: the panel asks for the
    // listing several times per key press, over thousands of screenshots.
    const QString folded = searchFolded(trimmed);
    std::vector<const IndexedScreenshot*> screenshots;
    screenshots.reserve(indexed.size());
    // Every search text starts with "Screenshot ": the first letters typed ("s", "scr") match
    // them all without looking at each.
    const bool everyScreenshotMatches =
        trimmed.isEmpty() || QStringLiteral("Screenshot ").contains(trimmed, Qt::CaseInsensitive);
    if (!everyScreenshotMatches)
        m_screenshotTexts.resize(indexed.size());
    for (size_t place = 0; place < indexed.size(); ++place) {
        const IndexedScreenshot& screenshot = indexed[place];
        if (filter && !(*filter == F::images ||
                        ((*filter == F::today || *filter == F::thisWeek) &&
                         keptByDate(filter, screenshot.entry.capturedAt, current))))
            continue;
        if (!everyScreenshotMatches && !foldedSearchText(place, screenshot).contains(folded))
            continue;
        screenshots.push_back(&screenshot);
    }
    const auto later = [](const IndexedScreenshot* a, const IndexedScreenshot* b) {
        return a->entry.capturedAt > b->entry.capturedAt;
    };
    // The index keeps them newest first: sorting is needed only when it does not.
    if (!std::is_sorted(screenshots.begin(), screenshots.end(), later))
        std::stable_sort(screenshots.begin(), screenshots.end(), later);

    std::vector<const IndexedRecording*> kept;
    const int localOffset = trimmed.isEmpty() ? 0 : QDateTime::currentDateTime().offsetFromUtc();
    if (m_recordingTexts.size() > qsizetype(recordings.size()) * 2 + 64)
        m_recordingTexts.clear(); // of recordings deleted since
    for (const IndexedRecording& recording : recordings) {
        if (filter && !((*filter == F::today || *filter == F::thisWeek) && keptByDate(filter, recording.startedAt, current)))
            continue;
        if (!trimmed.isEmpty() && !foldedSearchText(recording, localOffset).contains(folded))
            continue;
        kept.push_back(&recording);
    }

    // Newest first; a recording goes ahead of a screenshot only when it started later.
    std::vector<Screengrab> merged;
    merged.reserve(screenshots.size() + kept.size());
    size_t s = 0;
    size_t r = 0;
    while (s < screenshots.size() && r < kept.size()) {
        if (kept[r]->startedAt > screenshots[s]->entry.capturedAt)
            merged.emplace_back(*kept[r++]);
        else
            merged.emplace_back(*screenshots[s++]);
    }
    while (s < screenshots.size())
        merged.emplace_back(*screenshots[s++]);
    while (r < kept.size())
        merged.emplace_back(*kept[r++]);

    if (merged.empty())
        return {ScreengrabsListing::Kind::empty, {}};
    return {ScreengrabsListing::Kind::items, std::move(merged)};
}

std::optional<Screengrab> ScreengrabsTabContent::item(int row, const QString& query) const
{
    ScreengrabsListing listing = items(query);
    if (row < 0 || row >= int(listing.items.size()))
        return std::nullopt;
    return std::move(listing.items[size_t(row)]);
}

std::vector<QUuid> ScreengrabsTabContent::itemIDs(const QString& query) const
{
    std::vector<QUuid> ids;
    for (const Screengrab& item : items(query).items)
        ids.push_back(item.id());
    return ids;
}

std::optional<int> ScreengrabsTabContent::index(const Screengrab& item, const QString& query) const
{
    const std::vector<QUuid> ids = itemIDs(query);
    const auto found = std::find(ids.begin(), ids.end(), item.id());
    if (found == ids.end())
        return std::nullopt;
    return int(found - ids.begin());
}

QString ScreengrabsTabContent::emptyText(const QString& query) const
{
    const auto display = [&](const QString& id) -> std::optional<QString> {
        return m_environment.shortcutDisplay ? m_environment.shortcutDisplay(id) : std::nullopt;
    };
    return emptyMessage(query, listsRecordings(), display(QStringLiteral("screenshotArea")),
                        display(QStringLiteral("screencast")));
}

// ---- CapabilityTabContent --------------------------------------------------------------------

std::optional<int> ScreengrabsTabContent::selectionAfterMove(app::QuickSearchMove move, int row,
                                                             const QString& query) const
{
    int next = row;
    switch (move) {
    case app::QuickSearchMove::up:
        next = row - 2;
        break;
    case app::QuickSearchMove::down:
        next = row + 2;
        break;
    case app::QuickSearchMove::left:
        next = row - 1;
        break;
    case app::QuickSearchMove::right:
        next = row + 1;
        break;
    }
    if (next < 0 || next >= rowCount(query))
        return std::nullopt;
    return next;
}

int ScreengrabsTabContent::rowCount(const QString& query) const
{
    return int(items(query).items.size());
}

void ScreengrabsTabContent::activate(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    if (const auto found = item(row, query))
        activateItem(*found, false, actions);
}

void ScreengrabsTabContent::activateWithCommand(int row, const QString& query,
                                                const app::QuickSearchContentActions& actions)
{
    if (const auto found = item(row, query))
        activateItem(*found, true, actions);
}

void ScreengrabsTabContent::commandClick(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    activateWithCommand(row, query, actions);
}

void ScreengrabsTabContent::copy(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    activate(row, query, actions);
}

void ScreengrabsTabContent::paste(int row, const QString& query, const app::QuickSearchContentActions& actions)
{
    if (const auto found = item(row, query))
        pasteItem(*found, actions);
}

bool ScreengrabsTabContent::canPaste(int row, const QString& query) const
{
    return item(row, query).has_value();
}

std::optional<app::QuickSearchPlayback> ScreengrabsTabContent::playback(int row, const QString& query) const
{
    if (const auto found = item(row, query))
        return quickLookPlayback(*found);
    return std::nullopt;
}

bool ScreengrabsTabContent::deleteRow(int row, const QString& query)
{
    const auto found = item(row, query);
    if (!found)
        return false;
    if (const IndexedRecording* recording = found->recording()) {
        if (!recording->isMissing)
            return false;
        if (m_environment.recordings)
            m_environment.recordings->remove(recording->folder);
        Q_EMIT itemsChanged();
        return true;
    }
    return deleteScreenshot(*found->screenshot());
}

bool ScreengrabsTabContent::deleteScreenshot(const IndexedScreenshot& screenshot)
{
    ScreenshotIndex* index = m_environment.screenshots;
    const auto fail = [this] {
        warn(m_palette ? &*m_palette : nullptr, QStringLiteral("Couldn’t move the screenshot to the Trash."));
        return false;
    };
    if (!index || !index->isWritable())
        return fail();
    // The file goes first: its clipboard entries are dropped only once it is in the Trash, so a
    // failed move leaves the screenshot whole (file, entry and clipboard entries).
    if (!index->moveToTrash({screenshot}).empty())
        return fail();
    if (m_environment.clipboard) {
        const QStringList kept = m_environment.clipboard->removeScreenshots({screenshot.path});
        if (!kept.isEmpty())
            support::Log(QStringLiteral("screengrabs"))
                .error(QStringLiteral("screenshot-clipboard-entries-kept count=%1").arg(kept.size()));
    }
    return true;
}

std::optional<app::QuickSearchDeletionConfirmation> ScreengrabsTabContent::deletionConfirmation(int row,
                                                                                               const QString& query) const
{
    const auto found = item(row, query);
    if (!found || !found->recording() || found->recording()->isMissing)
        return std::nullopt;
    QPointer<ScreengrabsTabContent> weak(const_cast<ScreengrabsTabContent*>(this));
    const IndexedRecording recording = *found->recording();
    return recordingTrashConfirmation(recording, [weak, recording] {
        if (weak)
            weak->trashRecording(recording);
    });
}

app::QuickSearchFooterActions ScreengrabsTabContent::footerActions(int row, const QString& query) const
{
    return footerActionsOf(item(row, query));
}

std::set<QString> ScreengrabsTabContent::commandKeys() const
{
    std::set<QString> keys{QStringLiteral("e")};
    if (offersAgentDocuments())
        keys.insert(QStringLiteral("⇧c"));
    if (canShare())
        keys.insert(QStringLiteral("⇧l"));
    return keys;
}

void ScreengrabsTabContent::performCommandKey(const QString& character, int row, const QString& query,
                                              const app::QuickSearchContentActions& actions)
{
    const auto found = item(row, query);
    if (!found)
        return;
    if (character == QStringLiteral("e")) {
        activateItem(*found, true, actions);
    } else if (character == QStringLiteral("⇧c")) {
        if (offersAgentDocuments())
            runAgentAction(*found, actions);
    } else if (character == QStringLiteral("⇧l")) {
        if (!canShare())
            return;
        if (const auto row = shareRow(*found)) {
            const ScreengrabDetail::ActionButton button = shareButton(*row);
            if (button.isEnabled)
                runShareAction(button.action, *found, actions);
        }
    }
}

void ScreengrabsTabContent::didBecomeCurrent(const app::QuickSearchContentActions& actions)
{
    m_palette = actions;
    m_fileFacts.clear();
    if (m_environment.agentDocuments)
        m_environment.agentDocuments->forgetAll();
    if (m_environment.shareLinks)
        m_environment.shareLinks->resumeWaitingShare();
    if (m_environment.recordings) {
        m_environment.recordings->load();
        m_environment.recordings->refreshMissing();
    }
}

void ScreengrabsTabContent::click(const Screengrab& item, const core::QuickSearchClick& click,
                                  const app::QuickSearchContentContext& context)
{
    if (!context.clickRow)
        return;
    QPointer<ScreengrabsTabContent> weak(this);
    const QUuid id = item.id();
    context.clickRow(click, [weak, id](const QString& query) -> std::optional<int> {
        if (!weak)
            return std::nullopt;
        const std::vector<QUuid> ids = weak->itemIDs(query);
        const auto found = std::find(ids.begin(), ids.end(), id);
        if (found == ids.end())
            return std::nullopt;
        return int(found - ids.begin());
    });
}

// ---- item commands -------------------------------------------------------------------------

void ScreengrabsTabContent::warn(const app::QuickSearchContentActions* actions, const QString& text) const
{
    if (actions && actions->warn)
        actions->warn(text);
}

void ScreengrabsTabContent::activateItem(const Screengrab& item, bool withCommand,
                                         const app::QuickSearchContentActions& actions)
{
    if (const IndexedScreenshot* screenshot = item.screenshot()) {
        if (!withCommand) {
            if (actions.copyWriting) {
                QPointer<ScreengrabsTabContent> weak(this);
                const IndexedScreenshot copied = *screenshot;
                actions.copyWriting([weak, copied] { return weak && weak->copyScreenshot(copied); });
            }
        } else if (actions.editImage) {
            actions.editImage(quicksearch::EditableImage{QUrl::fromLocalFile(screenshot->path),
                                                         QUrl::fromLocalFile(screenshot->path), true});
        }
        return;
    }
    const IndexedRecording recording = *item.recording();
    const auto files = playableFiles(recording, &actions);
    if (!files)
        return;
    if (!withCommand) {
        if (actions.copyFiles)
            actions.copyFiles(urls(*files));
        return;
    }
    if (actions.dismiss)
        actions.dismiss();
    if (!m_environment.openRecording || !m_environment.openRecording(recording))
        warn(&actions, openFailedText);
}

void ScreengrabsTabContent::pasteItem(const Screengrab& item, const app::QuickSearchContentActions& actions)
{
    if (const IndexedScreenshot* screenshot = item.screenshot()) {
        if (actions.pasteWriting) {
            QPointer<ScreengrabsTabContent> weak(this);
            const IndexedScreenshot copied = *screenshot;
            actions.pasteWriting([weak, copied] { return weak && weak->copyScreenshot(copied); });
        }
        return;
    }
    if (const auto files = playableFiles(*item.recording(), &actions); files && actions.pasteFiles)
        actions.pasteFiles(urls(*files));
}

std::optional<QStringList> ScreengrabsTabContent::playableFiles(const IndexedRecording& recording,
                                                                const app::QuickSearchContentActions* actions)
{
    bool moved = false;
    if (recording.isMissing) {
        if (m_environment.recordings)
            m_environment.recordings->refreshMissing();
        moved = true;
    } else {
        std::optional<QStringList> files;
        if (m_environment.recordings)
            files = m_environment.recordings->savedPlaybackFiles(recording);
        if (files)
            return files;
        if (m_environment.recordings) {
            m_environment.recordings->refreshMissing();
            for (const IndexedRecording& listed : m_environment.recordings->recordings()) {
                if (listed.id == recording.id)
                    moved = listed.isMissing;
            }
        }
    }
    warn(actions, moved ? movedText : openFailedText);
    return std::nullopt;
}

bool ScreengrabsTabContent::copyScreenshot(const IndexedScreenshot& screenshot) const
{
    return m_environment.copyScreenshot && m_environment.copyScreenshot(ScreenshotIndex::record(screenshot));
}

void ScreengrabsTabContent::quickLook(const Screengrab& item)
{
    QStringList files;
    if (const IndexedRecording* recording = item.recording()) {
        const auto playable = playableFiles(*recording, m_palette ? &*m_palette : nullptr);
        if (!playable)
            return;
        files = *playable;
    } else {
        files = item.filePaths();
    }
    if (files.isEmpty())
        return;
    if (m_palette && m_palette->dismiss)
        m_palette->dismiss();
    if (m_environment.quickLook)
        m_environment.quickLook->show(files);
}

std::optional<app::QuickSearchPlayback> ScreengrabsTabContent::quickLookPlayback(const Screengrab& item) const
{
    QPointer<ScreengrabsTabContent> weak(const_cast<ScreengrabsTabContent*>(this));
    if (const IndexedRecording* recording = item.recording()) {
        if (recording->isMissing)
            return app::QuickSearchPlayback{QStringLiteral("Preview"), [weak] {
                                                if (weak)
                                                    weak->showMovedNotice();
                                            },
                                            false};
        if (recording->playbackFiles().isEmpty())
            return std::nullopt;
    }
    return app::QuickSearchPlayback{QStringLiteral("Preview"), [weak, item] {
                                        if (weak)
                                            weak->quickLook(item);
                                    },
                                    true};
}

void ScreengrabsTabContent::showMovedNotice() const
{
    warn(m_palette ? &*m_palette : nullptr, movedText);
}

bool ScreengrabsTabContent::showInFiles(const Screengrab& item) const
{
    QStringList files;
    if (const IndexedRecording* recording = item.recording()) {
        for (const QString& file : safeRecordingFiles(*recording, false)) {
            if (QFileInfo::exists(file))
                files << file;
        }
    } else {
        files = item.existingFilePaths();
    }
    if (files.isEmpty())
        return false;
    if (m_environment.showInFiles && m_environment.showInFiles(files))
        return true;
    warn(m_palette ? &*m_palette : nullptr,
         QStringLiteral("Couldn’t show it: no file manager opened. It’s in ") + QFileInfo(files.front()).absolutePath() +
             u'.');
    return false;
}

app::QuickSearchDeletionConfirmation
ScreengrabsTabContent::recordingTrashConfirmation(const IndexedRecording& recording,
                                                  std::function<void()> deleteAction) const
{
    const size_t count = recording.videos.size();
    const QString what = count < 2 ? QStringLiteral("video") : QStringLiteral("its %1 videos").arg(count);
    return {QStringLiteral("Move this recording to the Trash?"),
            QStringLiteral("Its folder and ") + what + QStringLiteral(" go to the Trash. You can put them back from there."),
            std::move(deleteAction), QStringLiteral("Move to Trash")};
}

void ScreengrabsTabContent::trashRecording(const IndexedRecording& recording)
{
    try {
        foundation::AppTrash::trashRecordingFolder(recording.folder, safeRecordingFiles(recording, true),
                                                   m_environment.trash);
    } catch (...) {
        warn(m_palette ? &*m_palette : nullptr, QStringLiteral("Couldn’t move the recording to the Trash."));
        return;
    }
    if (m_environment.recordings)
        m_environment.recordings->remove(recording.folder);
    Q_EMIT itemsChanged();
}

QString ScreengrabsTabContent::copyTitle(const IndexedRecording& recording)
{
    const qsizetype count = recording.playbackFiles().size();
    return count < 2 ? QStringLiteral("Copy") : QStringLiteral("Copy %1 Videos").arg(count);
}

QString ScreengrabsTabContent::copyTitle(const Screengrab& item)
{
    return item.recording() ? copyTitle(*item.recording()) : QStringLiteral("Copy");
}

app::QuickSearchFooterActions ScreengrabsTabContent::footerActionsOf(const std::optional<Screengrab>& item) const
{
    if (item && item->recording()) {
        const IndexedRecording& recording = *item->recording();
        if (recording.isMissing)
            return {std::nullopt, {core::QuickSearchKeyAction::remove()}};
        return {copyTitle(recording),
                {core::QuickSearchKeyAction::paste(QStringLiteral("Paste")), core::QuickSearchKeyAction::edit(),
                 moveToTrashAction()}};
    }
    return {m_environment.tab.primaryActionTitle(), m_environment.tab.secondaryActions()};
}

std::vector<ScreengrabDetail::MenuItem> ScreengrabsTabContent::contextMenu(const Screengrab& item,
                                                                          const QString& copyTitle,
                                                                          const std::optional<AgentDocumentRow>& agent,
                                                                          const std::optional<ShareRow>& share)
{
    using A = ScreengrabAction;
    using Item = ScreengrabDetail::MenuItem;
    const core::QuickSearchKeyAction remove = core::QuickSearchKeyAction::remove();
    if (item.isMissing())
        return {Item{A::remove, remove.title, remove.keys, true, false}};
    const core::QuickSearchKeyAction edit = core::QuickSearchKeyAction::edit();
    std::vector<Item> menu;
    menu.push_back({A::copy, copyTitle, {QStringLiteral("⌘"), QStringLiteral("C")}, true, false});
    menu.push_back({A::paste, QStringLiteral("Paste"), core::QuickSearchKeyAction::paste(QStringLiteral("Paste")).keys,
                    true, false});
    menu.push_back({A::edit, edit.title, edit.keys, true, false});
    if (agent) {
        const ScreengrabDetail::ActionButton button = agentButton(*agent);
        menu.push_back({button.action, button.title,
                        button.isEnabled ? QStringList{QStringLiteral("⇧"), QStringLiteral("⌘"), QStringLiteral("C")}
                                         : QStringList{},
                        button.isEnabled, false});
        if (agent->kind == AgentDocumentRow::Kind::preparing ||
            (agent->kind == AgentDocumentRow::Kind::downloading && agent->cancels))
            menu.push_back({A::cancelAgent, QStringLiteral("Stop Preparing"), {}, true, false});
    }
    if (share) {
        const ScreengrabDetail::ActionButton button = shareButton(*share);
        menu.push_back({button.action, button.title,
                        button.isEnabled ? QStringList{QStringLiteral("⇧"), QStringLiteral("⌘"), QStringLiteral("L")}
                                         : QStringList{},
                        button.isEnabled, false});
        for (const Item& entry : button.menu) {
            if (entry.action != button.action)
                menu.push_back(entry);
        }
    }
    menu.push_back({A::quickLook, QStringLiteral("Preview"), {}, true, false});
    bool exists = false;
    if (const IndexedRecording* recording = item.recording()) {
        const QStringList files = safeRecordingFiles(*recording, false);
        exists = std::any_of(files.begin(), files.end(), [](const QString& f) { return QFileInfo::exists(f); });
    } else {
        exists = !item.existingFilePaths().isEmpty();
    }
    if (exists)
        menu.push_back({A::showInFinder, QStringLiteral("Show in Files"), {}, true, false});
    menu.push_back({A::remove,
                    item.screenshot() ? QStringLiteral("Delete") : QStringLiteral("Move to Trash…"),
                    core::QuickSearchKeyAction::deleteAction(QString()).keys, true, true});
    return menu;
}

void ScreengrabsTabContent::run(ScreengrabAction action, const Screengrab& item, const QString& query,
                                const app::QuickSearchContentActions& actions)
{
    using A = ScreengrabAction;
    switch (action) {
    case A::copy:
        activateItem(item, false, actions);
        break;
    case A::paste:
        pasteItem(item, actions);
        break;
    case A::edit:
        activateItem(item, true, actions);
        break;
    case A::quickLook:
        if (item.isMissing())
            showMovedNotice();
        else
            quickLook(item);
        break;
    case A::showInFinder:
        // The panel goes once the file manager has it; without one it stays and says why.
        if (showInFiles(item) && m_palette && m_palette->dismiss)
            m_palette->dismiss();
        break;
    case A::remove: {
        // Through the panel, which asks first where the tab's confirmation says so.
        if (const auto row = index(item, query); row && actions.deleteRow)
            actions.deleteRow(*row);
        break;
    }
    case A::agent:
        runAgentAction(item, actions);
        break;
    case A::cancelAgent:
        cancelAgent(item);
        break;
    case A::copyDocument:
        copyAgentDocument(item, actions);
        break;
    case A::openDocument:
        openAgentDocument(item, actions);
        break;
    case A::shareLink:
    case A::copyLink:
    case A::copyAgentLink:
    case A::openLink:
    case A::retryShare:
    case A::stopSharing:
        runShareAction(action, item, actions);
        break;
    }
}

// ---- detail ---------------------------------------------------------------------------------


ScreengrabDetail::ActionButton ScreengrabsTabContent::agentButton(const AgentDocumentRow& row)
{
    using K = AgentDocumentRow::Kind;
    ScreengrabDetail::ActionButton button{ScreengrabAction::agent, QStringLiteral("Share Local"), QString(), {}, false,
                                          true, std::nullopt, {}};
    const QStringList chord = {QStringLiteral("⇧"), QStringLiteral("⌘"), QStringLiteral("C")};
    switch (row.kind) {
    case K::downloading:
    case K::preparing:
    case K::ready:
        button.systemImage = QStringLiteral("doc.on.doc");
        button.shortcuts = {chord};
        button.help = QStringLiteral("Copy the path of its agent document. Your agent reads these files. If it runs "
                                     "in the cloud, they go to its provider.");
        break;
    case K::unavailable:
        button.systemImage = QStringLiteral("doc.text");
        button.isEnabled = false;
        button.help = row.text;
        break;
    case K::failed:
    case K::prepare:
        button.systemImage = QStringLiteral("doc.text");
        button.shortcuts = {chord};
        button.help = QStringLiteral("Prepare a document and frames your agent can read, and copy its path");
        break;
    }
    return button;
}

ScreengrabDetail::ActionButton ScreengrabsTabContent::shareButton(const ShareRow& row)
{
    using K = ShareRow::Kind;
    using A = ScreengrabAction;
    using Item = ScreengrabDetail::MenuItem;
    const QStringList chord = {QStringLiteral("⇧"), QStringLiteral("⌘"), QStringLiteral("L")};
    ScreengrabDetail::ActionButton button{A::shareLink, QStringLiteral("Share Link"), QStringLiteral("link"), {chord},
                                          false, true, std::nullopt, {}};
    const Item stop{A::stopSharing, QStringLiteral("Stop Sharing…"), {}, true, false};
    const Item copyLink{A::copyLink, QStringLiteral("Copy Link"), {}, true, false};
    switch (row.kind) {
    case K::sharing:
        button.action = A::copyLink;
        button.title = QStringLiteral("Sharing… ") + ShareRow::percentText(row.progress);
        button.help = QStringLiteral("Copy its link");
        button.menu = {copyLink, stop};
        break;
    case K::shared:
        button.action = A::copyLink;
        button.title = QStringLiteral("Copy Link");
        button.help = QStringLiteral("Copy its link");
        button.menu = {copyLink, Item{A::copyAgentLink, QStringLiteral("Copy Agent Link"), {}, true, false},
                       Item{A::openLink, QStringLiteral("Open in Browser"), {}, true, false}, stop};
        break;
    case K::failed:
        button.action = A::retryShare;
        button.title = QStringLiteral("Retry Sharing");
        button.systemImage = QStringLiteral("arrow.clockwise");
        button.help = QStringLiteral("Couldn’t share: ") + row.failure + u'.';
        button.menu = {Item{A::retryShare, QStringLiteral("Retry"), {}, true, false}, stop};
        break;
    case K::stopping:
        button.action = A::stopSharing;
        button.shortcuts = {};
        if (row.failure.isEmpty()) {
            button.title = QStringLiteral("Stopping sharing…");
            button.help = button.title;
            button.isEnabled = false;
        } else {
            button.title = QStringLiteral("Stop Sharing…");
            button.help = QStringLiteral("Couldn’t stop sharing: ") + row.failure + u'.';
        }
        break;
    case K::share:
        button.help = QStringLiteral("Upload it, copy a link anyone can watch, and prepare it for your agent");
        break;
    case K::tooLong:
        button.shortcuts = {};
        button.isEnabled = false;
        button.help = QStringLiteral("Recordings over 20 minutes can’t be shared yet.");
        break;
    }
    return button;
}

ScreengrabDetail ScreengrabsTabContent::detail(const Screengrab& item, const QString& query) const
{
    using A = ScreengrabAction;
    using Button = ScreengrabDetail::ActionButton;
    const app::QuickSearchFooterActions footer = footerActionsOf(item);
    std::vector<Button> buttons;
    if (footer.primary)
        buttons.push_back({A::copy, *footer.primary, QStringLiteral("doc.on.doc"),
                           {{QStringLiteral("↵")}, {QStringLiteral("⌘"), QStringLiteral("C")}}, false, true,
                           std::nullopt, {}});
    for (const core::QuickSearchKeyAction& action : footer.secondary) {
        if (action.isPaste()) {
            buttons.push_back({A::paste, action.title, QStringLiteral("doc.on.clipboard"), {action.keys}, false, true,
                               std::nullopt, {}});
            break;
        }
    }
    for (const core::QuickSearchKeyAction& action : footer.secondary) {
        if (action == core::QuickSearchKeyAction::edit()) {
            buttons.push_back({A::edit, action.title, QStringLiteral("pencil"), {action.keys}, false, true,
                               std::nullopt, {}});
            break;
        }
    }
    const std::optional<AgentDocumentRow> agent = agentRow(item);
    if (agent)
        buttons.push_back(agentButton(*agent));
    const std::optional<ShareRow> share = shareRow(item);
    if (share)
        buttons.push_back(shareButton(*share));
    if (const auto play = quickLookPlayback(item); play && play->listsInFooter) {
        std::vector<QStringList> keys;
        if (query.isEmpty())
            keys.push_back(core::QuickSearchKeyAction::space(QString()).keys);
        buttons.push_back({A::quickLook, play->title, QStringLiteral("eye"), keys, false, true, std::nullopt, {}});
    }
    if (!item.isMissing() && (item.screenshot() || !item.recording()->playbackFiles().isEmpty()))
        buttons.push_back({A::showInFinder, QStringLiteral("Show in Files"), QStringLiteral("folder"), {}, false, true,
                           std::nullopt, {}});
    for (auto action = footer.secondary.rbegin(); action != footer.secondary.rend(); ++action) {
        if (!action->usesDeleteKey())
            continue;
        const bool plain = query.isEmpty() && !(m_environment.filter && m_environment.filter());
        QStringList keys = action->keys;
        if (!plain)
            keys.prepend(QStringLiteral("⌘"));
        buttons.push_back({A::remove, action->title,
                           item.isMissing() ? QStringLiteral("minus.circle") : QStringLiteral("trash"), {keys}, true,
                           true, std::nullopt, {}});
        break;
    }
    std::optional<qint64> revision;
    if (agent && agent->kind == AgentDocumentRow::Kind::ready && m_environment.agentDocuments)
        revision = m_environment.agentDocuments->revision();
    return ScreengrabDetail{item, std::move(buttons), agent, share, revision};
}

QCoro::Task<ScreengrabFileFacts> ScreengrabsTabContent::loadFileFacts(const Screengrab& item)
{
    const QString key = item.thumbnailKey();
    if (const auto cached = m_fileFacts.constFind(key); cached != m_fileFacts.constEnd())
        co_return *cached;
    QPointer<ScreengrabsTabContent> weak(this);
    // Made outside the awaited expression: g++ 12 destroys temporaries of a co_await twice.
    QFuture<ScreengrabFileFacts> reading = ScreengrabFileFacts::load(item);
    const ScreengrabFileFacts facts = co_await reading;
    if (weak)
        weak->m_fileFacts.insert(key, facts);
    co_return facts;
}

std::optional<ScreengrabFileFacts> ScreengrabsTabContent::cachedFileFacts(const Screengrab& item) const
{
    const auto cached = m_fileFacts.constFind(item.thumbnailKey());
    if (cached == m_fileFacts.constEnd())
        return std::nullopt;
    return *cached;
}

} // namespace vl::screengrabs
