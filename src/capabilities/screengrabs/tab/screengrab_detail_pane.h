#pragma once

// The right side of the ScreenGrabs tab for the selected item: a large preview, the action
// buttons (a chevron beside a button that has further commands), the agent-document status, the
// name with "Moved or deleted" for a recording whose files went, and the facts. The facts start
// from what the tab has cached and are read again (off the main thread) when the pane shows;
// a load for an earlier item is dropped.
#include "capabilities/screengrabs/tab/screengrab_detail.h"

#include <QCoro/QCoroTask>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace vl::quicksearch {
class QuickSearchActionButton;
}

namespace vl::screengrabs {

class ScreengrabAgentDocumentSection;
class ScreengrabAgentStatus;
class ScreengrabPicture;
class ScreengrabPopUpMenu;
class ScreengrabRecordingLibrary;

// One detail button, and its menu button when it has further commands.
class ScreengrabDetailButton final : public QWidget {
    Q_OBJECT
public:
    ScreengrabDetailButton(ScreengrabDetail::ActionButton button, std::function<void(ScreengrabAction)> run,
                           QWidget* parent = nullptr);

    const ScreengrabDetail::ActionButton& button() const { return m_button; }
    // Whether this button can show `button` in place (the same action, symbol and keys, and a menu
    // button exactly when it has further commands); showButton then takes its title, state, help
    // and further commands.
    bool canShow(const ScreengrabDetail::ActionButton& button) const;
    void showButton(const ScreengrabDetail::ActionButton& button);

    quicksearch::QuickSearchActionButton* actionButton() const { return m_action; }
    QPushButton* menuButton() const { return m_menuButton; }
    // Opens the further commands 4 px below the menu button; null when there is none.
    QMenu* showMenu();

private:
    ScreengrabDetail::ActionButton m_button;
    std::function<void(ScreengrabAction)> m_run;
    quicksearch::QuickSearchActionButton* m_action;
    QPushButton* m_menuButton = nullptr;
    ScreengrabPopUpMenu* m_menu = nullptr;
};

// The text shown while no item is selected.
class ScreengrabDetailHint final : public QWidget {
    Q_OBJECT
public:
    explicit ScreengrabDetailHint(const QString& text, QWidget* parent = nullptr);
    QLabel* label() const { return m_label; }

private:
    QLabel* m_label;
};

class ScreengrabDetailPane final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        ScreengrabDetail detail;
        ScreengrabRecordingLibrary* recordings = nullptr;
        std::optional<ScreengrabFileFacts> files;
        // The page the tab already read for a ready document; kept only when the detail has a
        // document revision.
        std::optional<AgentDocumentPage> page;
        std::function<QCoro::Task<ScreengrabFileFacts>()> loadFiles;
        std::function<QCoro::Task<std::optional<AgentDocumentPage>>()> loadDocument;
        std::function<void(ScreengrabAction)> run;
    };

    explicit ScreengrabDetailPane(Inputs inputs, QWidget* parent = nullptr);
    ~ScreengrabDetailPane() override;

    const ScreengrabDetail& detail() const { return m_inputs.detail; }
    const std::optional<ScreengrabFileFacts>& files() const { return m_inputs.files; }
    // Shows facts (as a finished load does).
    void setFiles(const ScreengrabFileFacts& files);
    // Runs the facts load now (showing the pane does it once).
    void loadFiles();
    // The same item with new agent or share state: buttons, status and facts follow; the
    // document is read again when its revision changed.
    void setDetail(const ScreengrabDetail& detail);
    // Reads the document page for the detail's revision (showing the pane does it once).
    void loadDocument();
    // The page shown: read for the revision the detail carries now.
    std::optional<AgentDocumentPage> shownPage() const;

    ScreengrabPicture* picture() const { return m_picture; }
    std::vector<ScreengrabDetailButton*> buttons() const;
    QLabel* nameLabel() const { return m_name; }
    QLabel* missingLabel() const { return m_missing; }
    QWidget* information() const { return m_information; }
    ScreengrabAgentStatus* agentStatus() const { return m_agentStatus; }
    ScreengrabAgentDocumentSection* documentSection() const { return m_document; }

Q_SIGNALS:
    void filesChanged();
    void documentChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct ReadDocument {
        qint64 revision = 0;
        AgentDocumentPage page;
    };

    void rebuild();
    void rebuildButtons();
    void rebuildAgentStatus();
    void rebuildInformation();
    void rebuildDocument();
    // Takes a widget out of the column and deletes it once control is back in the event loop: a
    // rebuild can come while one of its widgets is still inside its own event or signal.
    static void discard(QWidget* widget);

    Inputs m_inputs;
    std::optional<ReadDocument> m_read;
    quint64 m_generation = 0;
    quint64 m_documentGeneration = 0;
    bool m_loadedOnce = false;
    ScreengrabPicture* m_picture;
    QWidget* m_buttonRow;
    QLabel* m_name;
    QLabel* m_missing;
    QWidget* m_information = nullptr;
    ScreengrabAgentStatus* m_agentStatus = nullptr;
    std::optional<AgentDocumentRow> m_shownAgent;
    std::vector<ScreengrabDetail::Fact> m_shownFacts;
    ScreengrabAgentDocumentSection* m_document = nullptr;
    QVBoxLayout* m_column;
};

} // namespace vl::screengrabs
