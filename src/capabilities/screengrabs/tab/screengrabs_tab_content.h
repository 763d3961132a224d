#pragma once

// The ScreenGrabs tab of the Quick Search panel: screenshots and recordings newest first for the
// query and the "/" filter, in a two-column grid beside the selected item's detail, and what the
// panel's keys, the cards' menus and the detail's buttons do to an item. It keeps no list: every
// call lists the items afresh; only file facts are cached, and only until the tab shows again.
//
// Main thread only. Closures handed to the panel and the views hold the content weakly.
#include "capabilities/screengrabs/history/screengrab.h"
#include "capabilities/screengrabs/tab/screengrab_agent_share_services.h"
#include "capabilities/screengrabs/tab/screengrab_detail.h"
#include "capabilities/screengrabs/tab/screengrabs_questions.h"
#include "core/screenshot_record.h"
#include "quicksearch/items/quick_search_text.h"
#include "foundation/trash_service.h"
#include "framework/capability_tab_content.h"
#include "quicksearch/items/quick_search_filter.h"
#include "support/scheduler.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vl::core {
class ScreenshotClipboard;
}
namespace vl::app {
class NotchNoticePresenting;
}

namespace vl::screengrabs {

class ScreenshotIndex;
class ScreengrabsQuickLooking;

// The recordings library as the tab uses it: its list newest first, reloading, marking recordings
// whose files went, dropping a folder's recordings, and reading a saved take back.
class ScreengrabRecordingLibrary {
public:
    virtual ~ScreengrabRecordingLibrary() = default;
    virtual std::vector<IndexedRecording> recordings() const = 0;
    virtual void load() = 0;
    virtual void refreshMissing() = 0;
    virtual void remove(const QString& folder) = 0;
    // Per video of the saved take, its mixdown or else its movie; none when the take in the
    // folder cannot be read back.
    virtual std::optional<QStringList> savedPlaybackFiles(const IndexedRecording& recording) const = 0;
    // The poster frame file, made first when it is needed; none when it cannot be.
    virtual QCoro::Task<std::optional<QString>> posterFrame(const IndexedRecording& recording) = 0;
    // The poster frame file only when it already exists.
    virtual std::optional<QString> existingPosterFrame(const IndexedRecording& recording) const = 0;
};

// What the tab lists for one query.
struct ScreengrabsListing {
    enum class Kind { turnedOff, empty, items };
    Kind kind = Kind::empty;
    std::vector<Screengrab> items; // newest first; empty unless kind is items

    friend bool operator==(const ScreengrabsListing&, const ScreengrabsListing&) = default;
};

class ScreengrabsTabContent final : public QObject, public app::CapabilityTabContent {
    Q_OBJECT
public:
    struct Environment {
        ScreenshotIndex* screenshots = nullptr;
        // None: recordings are not listed, and neither agent documents nor links offered.
        ScreengrabRecordingLibrary* recordings = nullptr;
        // The clipboard history: puts a screenshot on the clipboard (from its history entry while
        // the history is on, else from the file), and drops a screenshot's entries.
        std::function<bool(const core::ScreenshotRecord&)> copyScreenshot;
        core::ScreenshotClipboard* clipboard = nullptr;
        // Opens a recording in its review; false when the review refuses it.
        std::function<bool(const IndexedRecording&)> openRecording;
        foundation::AppTrash trash = foundation::AppTrash::inert();
        ScreengrabsQuickLooking* quickLook = nullptr;
        // Shows files selected in the file manager; false when nothing could show them.
        std::function<bool(const QStringList&)> showInFiles;
        // The panel's "/" filter; none without one.
        std::function<std::optional<quicksearch::QuickSearchFilter>()> filter;
        // ScreenGrabs is among the stored enabled capabilities.
        std::function<bool()> isOn;
        // The display text of a bound global shortcut ("Super+Shift+4"); none when unbound.
        std::function<std::optional<QString>(const QString& identifier)> shortcutDisplay;
        // The clock of the Today and This Week filters; none: the system's.
        std::function<QDateTime()> now;
        core::QuickSearchTab tab{QStringLiteral("screenshots")};
        // Rewrites the cards' ages as time passes; none: they stay as first written.
        support::Scheduler* scheduler = nullptr;
        // The capability's registered title ("ScreenGrabs").
        QString title = QStringLiteral("ScreenGrabs");
        // None: agent documents are not offered (no Share Local, no Ctrl+Shift+C).
        ScreengrabAgentDocuments* agentDocuments = nullptr;
        // None: links are not offered (no Share Link, no Ctrl+Shift+L).
        ScreengrabShareLinks* shareLinks = nullptr;
        // Opens a file in its default application; false when it did not open.
        std::function<bool(const QString& file)> openDocument;
        // Notices at the top of the screen; none: they are skipped.
        app::NotchNoticePresenting* notices = nullptr;
    };
    const Environment& environment() const { return m_environment; }

    explicit ScreengrabsTabContent(Environment environment, QObject* parent = nullptr);
    ~ScreengrabsTabContent() override;

    // ---- listing ---------------------------------------------------------------------------
    ScreengrabsListing items(const QString& query) const;
    std::optional<Screengrab> item(int row, const QString& query) const;
    std::vector<QUuid> itemIDs(const QString& query) const;
    std::optional<int> index(const Screengrab& item, const QString& query) const;
    QString emptyText(const QString& query) const;
    bool listsRecordings() const { return m_environment.recordings != nullptr; }
    // A recording's search text: "Screen Recording 2025-03-04 at 09.05.07 video".
    static QString recordingSearchText(const IndexedRecording& recording);

    // ---- item commands ---------------------------------------------------------------------
    void activateItem(const Screengrab& item, bool withCommand, const app::QuickSearchContentActions& actions);
    void pasteItem(const Screengrab& item, const app::QuickSearchContentActions& actions);
    std::optional<QStringList> playableFiles(const IndexedRecording& recording,
                                             const app::QuickSearchContentActions* actions);
    bool copyScreenshot(const IndexedScreenshot& screenshot) const;
    void quickLook(const Screengrab& item);
    std::optional<app::QuickSearchPlayback> quickLookPlayback(const Screengrab& item) const;
    void showMovedNotice() const;
    // Whether the file manager was asked and answered; says so in the panel when nothing could.
    bool showInFiles(const Screengrab& item) const;
    app::QuickSearchDeletionConfirmation recordingTrashConfirmation(const IndexedRecording& recording,
                                                                    std::function<void()> deleteAction) const;
    void trashRecording(const IndexedRecording& recording);
    app::QuickSearchFooterActions footerActionsOf(const std::optional<Screengrab>& item) const;
    static QString copyTitle(const IndexedRecording& recording);
    static QString copyTitle(const Screengrab& item);
    static std::vector<ScreengrabDetail::MenuItem> contextMenu(const Screengrab& item, const QString& copyTitle,
                                                               const std::optional<AgentDocumentRow>& agent,
                                                               const std::optional<ShareRow>& share);
    // Runs an action of a button, a menu or a card on the item (one routing for all of them).
    // Deleting goes through the panel's deleteRow at the item's row under `query`.
    void run(ScreengrabAction action, const Screengrab& item, const QString& query,
             const app::QuickSearchContentActions& actions);

    // ---- agent documents and share links ------------------------------------------------------
    bool offersAgentDocuments() const;
    bool canShare() const;
    std::optional<AgentDocumentRow> agentRow(const Screengrab& item) const;
    std::optional<ShareRow> shareRow(const Screengrab& item) const;
    static ScreengrabDetail::ActionButton agentButton(const AgentDocumentRow& row);
    static ScreengrabDetail::ActionButton shareButton(const ShareRow& row);
    static const std::vector<ScreengrabDetail::ActionButton>& agentDocumentButtons();
    // Share Local: copies the document's path, preparing the document first when it has none.
    void runAgentAction(const Screengrab& item, const app::QuickSearchContentActions& actions);
    void copyAgentPath(const QString& folder, const app::QuickSearchContentActions& actions);
    void showAgentStartNotice(ScreengrabAgentDocuments::StartOutcome outcome, const QString& folder,
                              const app::QuickSearchContentActions& actions);
    std::optional<AgentDocumentPage> agentDocumentPage(const Screengrab& item) const;
    // The item is copied before the first suspension.
    QCoro::Task<std::optional<AgentDocumentPage>> loadAgentDocumentPage(const Screengrab& item);
    void copyAgentDocument(const Screengrab& item, const app::QuickSearchContentActions& actions);
    void openAgentDocument(const Screengrab& item, const app::QuickSearchContentActions& actions);
    void cancelAgent(const Screengrab& item);
    void runShareAction(ScreengrabAction action, const Screengrab& item, const app::QuickSearchContentActions& actions);
    void answerAgentQuestion(const QString& folder, ScreengrabsAgentQuestion::Answer answer);
    void stopSharing(const ShareRecord& record);
    ScreengrabsAgentQuestion& agentQuestion() { return *m_agentQuestion; }
    ScreengrabsShareQuestion& shareQuestion() { return *m_shareQuestion; }

    // ---- detail ----------------------------------------------------------------------------
    ScreengrabDetail detail(const Screengrab& item, const QString& query) const;
    // The item is copied before the first suspension: the caller need not keep it.
    QCoro::Task<ScreengrabFileFacts> loadFileFacts(const Screengrab& item);
    std::optional<ScreengrabFileFacts> cachedFileFacts(const Screengrab& item) const;
    const std::optional<app::QuickSearchContentActions>& palette() const { return m_palette; }

    // ---- CapabilityTabContent ----------------------------------------------------------------
    core::QuickSearchTab tab() const override { return m_environment.tab; }
    bool resetsSelectionWhileTyping() const override { return false; }
    bool showsGrid(const QString&) const override { return true; }
    bool arrowKeysMoveInGrid() const override { return true; }
    std::optional<int> selectionAfterMove(app::QuickSearchMove move, int row, const QString& query) const override;
    int rowCount(const QString& query) const override;
    void activate(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void activateWithCommand(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void commandClick(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void copy(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void paste(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    bool canPaste(int row, const QString& query) const override;
    std::optional<app::QuickSearchPlayback> playback(int row, const QString& query) const override;
    bool deleteRow(int row, const QString& query) override;
    std::optional<app::QuickSearchDeletionConfirmation> deletionConfirmation(int row,
                                                                            const QString& query) const override;
    app::QuickSearchFooterActions footerActions(int row, const QString& query) const override;
    std::set<QString> commandKeys() const override;
    void performCommandKey(const QString& character, int row, const QString& query,
                           const app::QuickSearchContentActions& actions) override;
    bool handlesCommandClicks() const override { return true; }
    void didBecomeCurrent(const app::QuickSearchContentActions& actions) override;
    QWidget* resultsView(const app::QuickSearchContentContext& context) override;

    // Reports a click on a card to the panel, which finds the item's row when it handles it.
    void click(const Screengrab& item, const core::QuickSearchClick& click, const app::QuickSearchContentContext& context);

Q_SIGNALS:
    // The listed items may have changed (either index changed).
    void itemsChanged();
    // An agent-document or share state changed: rows, buttons and pages follow.
    void rowsChanged();

private:
    QDateTime now() const;
    bool deleteScreenshot(const IndexedScreenshot& screenshot);
    void warn(const app::QuickSearchContentActions* actions, const QString& text) const;
    void notify(const QString& text, bool succeeded) const;
    static void dismiss(const app::QuickSearchContentActions& actions);

    // The case-folded search texts, made once per item rather than on every key press: the
    // screenshots' by their place in the index (kept while the entry there has the same path and
    // type), the recordings' by id (kept while the start and the local time offset are the same).
    const QString& foldedSearchText(size_t place, const IndexedScreenshot& screenshot) const;
    const QString& foldedSearchText(const IndexedRecording& recording, int localOffset) const;
    struct FoldedScreenshotText {
        QString path;
        std::optional<QString> type;
        QString folded;
    };
    struct FoldedRecordingText {
        QDateTime startedAt;
        int localOffset = 0;
        QString folded;
    };
    mutable std::vector<FoldedScreenshotText> m_screenshotTexts;
    mutable QHash<QUuid, FoldedRecordingText> m_recordingTexts;

    Environment m_environment;
    std::optional<app::QuickSearchContentActions> m_palette;
    QHash<QString, ScreengrabFileFacts> m_fileFacts;
    ScreengrabsAgentQuestion* m_agentQuestion;
    ScreengrabsShareQuestion* m_shareQuestion;
};

} // namespace vl::screengrabs
