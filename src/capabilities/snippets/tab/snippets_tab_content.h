#pragma once

// The Snippets tab of Quick Search. It lists the library for the typed query (every snippet by
// recent use for an empty query, the matches by rank otherwise) and answers the panel's keys:
// Return, Ctrl+Return and Ctrl+C copy the selected snippet, Ctrl+V pastes it into the
// application Quick Search was opened over, Backspace deletes it after a confirmation, Ctrl+N
// asks for the editor on a new snippet and Ctrl+E on the selected one (both open Settings on the
// Snippets page, which shows the editor).
//
// It owns no data: every call reads the store's snippets and state and the enabled capabilities
// afresh, so a row number always means the list of that moment. Main thread only; the closures
// it hands out hold it weakly and do nothing once it is gone.
#include "framework/capability_tab_content.h"
#include "capabilities/snippets/model/snippet_draft.h"
#include "capabilities/snippets/store/snippet_store.h"
#include "capabilities/snippets/tab/snippet_tab_content.h"
#include "capabilities/snippets/tab/snippet_tab_results.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace vl::app {
class NotchNoticePresenting;
}

namespace vl::snippets {

class SnippetsTabContent final : public QObject, public app::CapabilityTabContent {
    Q_OBJECT
public:
    // Hands a snippet's text to the panel: writes it to the clipboard (copy) or pastes it into
    // the front application (paste), marked concealed when the hand-over says so, and calls the
    // hand-over's `used` once that happened.
    using HandOverText = std::function<void(const SnippetHandOver&, const app::QuickSearchContentActions&)>;

    struct Environment {
        SnippetStore* store = nullptr;
        // Whether Snippets is among the enabled capabilities; empty: never.
        std::function<bool()> isEnabled;
        // Shows the notice of a failed deletion (not owned); none: no notice.
        app::NotchNoticePresenting* notices = nullptr;
        HandOverText copyText;
        HandOverText pasteText;
    };

    static core::QuickSearchTab snippetsTab() { return core::QuickSearchTab{QStringLiteral("snippets")}; }
    static core::SettingsSection settingsSection() { return core::SettingsSection(QStringLiteral("snippets")); }
    static QString deleteFailedNotice() { return QStringLiteral("Couldn’t delete the snippet"); }

    explicit SnippetsTabContent(Environment environment, QObject* parent = nullptr);
    ~SnippetsTabContent() override;

    bool isSnippetsOn() const;
    // The tab's state for a query.
    SnippetTabContent content(const QString& query) const;
    // The snippet at a row under the query; none outside the rows.
    std::optional<Snippet> snippet(int row, const QString& query) const;
    std::vector<QUuid> shownIDs(const QString& query) const;

    void copySnippet(const Snippet& snippet, const app::QuickSearchContentActions& actions);
    void pasteSnippet(const Snippet& snippet, const app::QuickSearchContentActions& actions);
    // Leaves the request for the editor when the library may be written, and opens Settings on
    // the Snippets page in any case.
    void requestEditor(const SnippetEditorRequest& request, const app::QuickSearchContentActions& actions);
    void deleteSnippet(const Snippet& snippet);
    // The confirmation for the row's snippet, from the row menu: through the panel's deleteRow.
    void requestDeletion(const Snippet& snippet, const QString& query, const app::QuickSearchContentActions& actions);
    SnippetTabActions makeActions(const QString& query, const app::QuickSearchContentActions& actions);

    core::QuickSearchTab tab() const override { return snippetsTab(); }
    bool resetsSelectionWhileTyping() const override { return true; }
    int rowCount(const QString& query) const override;
    void activate(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void activateWithCommand(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void commandClick(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void copy(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void paste(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    bool canPaste(int row, const QString& query) const override;
    bool deleteRow(int row, const QString& query) override;
    std::optional<app::QuickSearchDeletionConfirmation> deletionConfirmation(int row,
                                                                             const QString& query) const override;
    std::set<QString> commandKeys() const override { return {QStringLiteral("n"), QStringLiteral("e")}; }
    void performCommandKey(const QString& character, int row, const QString& query,
                           const app::QuickSearchContentActions& actions) override;
    QWidget* resultsView(const app::QuickSearchContentContext& context) override;

Q_SIGNALS:
    // The store's snippets or state changed: what the tab shows may differ.
    void contentChanged();

private:
    Environment m_environment;
};

} // namespace vl::snippets
