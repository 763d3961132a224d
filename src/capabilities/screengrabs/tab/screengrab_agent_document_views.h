#pragma once

// The agent-document views of the ScreenGrabs detail pane, and the two questions over the tab:
// - ScreengrabAgentStatus: the recording's agent-document state under the buttons (a progress bar
//   with Cancel while the speech model downloads or the document is prepared, a refusal, a
//   failure, or where the files go once ready; nothing while it can be prepared).
// - ScreengrabAgentDocumentSection: "Agent Document" with Copy Document and Open over the page.
// - ScreengrabAgentDocumentText: the page as selectable styled text. Lists and preformatted text
//   go into pieces of 40 lines each, so a one-hour transcript lays out in a few dozen labels; a
//   drag selects across the pieces of a block as in one text, and Ctrl+C or the menu's Copy takes
//   the selected text of all of them.
// - ScreengrabsAgentQuestionAlert / ScreengrabsStopSharingAlert: present the shared questions
//   while they are open; any button closes them.
// Main thread only.
#include "capabilities/screengrabs/tab/screengrab_detail.h"
#include "capabilities/screengrabs/tab/screengrabs_questions.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vl::screengrabs {

class ScreengrabAgentStatus final : public QWidget {
    Q_OBJECT
public:
    ScreengrabAgentStatus(AgentDocumentRow row, std::function<void()> cancel, QWidget* parent = nullptr);

    // The status text, the Cancel button and the bar; null where the row shows none.
    QLabel* textLabel() const { return m_text; }
    QPushButton* cancelButton() const { return m_cancel; }
    QProgressBar* progressBar() const { return m_bar; }
    // The row shows nothing at all (prepare).
    bool isEmpty() const { return !m_text; }

    // The text shown for a row; none for prepare.
    static std::optional<QString> text(const AgentDocumentRow& row);

private:
    QLabel* m_text = nullptr;
    QPushButton* m_cancel = nullptr;
    QProgressBar* m_bar = nullptr;
};

class ScreengrabAgentDocumentText final : public QWidget {
    Q_OBJECT
public:
    static constexpr int linesPerPiece = 40;

    explicit ScreengrabAgentDocumentText(AgentDocumentPage page, QWidget* parent = nullptr);

    const AgentDocumentPage& page() const { return m_page; }
    // One widget per block, in order.
    const std::vector<QWidget*>& blockViews() const { return m_blocks; }
    // The labels a list or preformatted block was laid out in (one for up to 40 lines).
    static std::vector<QLabel*> pieces(QWidget* blockView);

    // The styled HTML of lines (a break before every line but the first; code runs monospaced
    // at 12 pt in the secondary colour).
    static QString styledLines(const std::vector<AgentDocumentPage::Line>& lines, const QColor& secondary);
    // A preformatted text cut into pieces of 40 lines (one piece when it has 40 or fewer).
    static QStringList preformattedChunks(const QString& text);

private:
    AgentDocumentPage m_page;
    std::vector<QWidget*> m_blocks;
};

class ScreengrabAgentDocumentSection final : public QWidget {
    Q_OBJECT
public:
    ScreengrabAgentDocumentSection(const AgentDocumentPage& page, std::function<void(ScreengrabAction)> run,
                                   QWidget* parent = nullptr);

    ScreengrabAgentDocumentText* text() const { return m_text; }

private:
    ScreengrabAgentDocumentText* m_text;
};

// Asks whether to download the speech model while the question names a folder.
class ScreengrabsAgentQuestionAlert final : public QObject {
    Q_OBJECT
public:
    using Answer = std::function<void(const QString& folder, ScreengrabsAgentQuestion::Answer)>;

    // The alert opens over `host`'s window; it goes when `host` does.
    ScreengrabsAgentQuestionAlert(ScreengrabsAgentQuestion& question, QWidget& host,
                                  std::function<void(bool)> presentationChanged, Answer answer);
    ~ScreengrabsAgentQuestionAlert() override;

    QMessageBox* box() const { return m_box; }

private:
    void follow();
    void close(bool tells);

    QPointer<ScreengrabsAgentQuestion> m_question;
    QPointer<QWidget> m_host;
    std::function<void(bool)> m_presentationChanged;
    Answer m_answer;
    QPointer<QMessageBox> m_box;
};

// Asks whether to stop a share while the question holds a record.
class ScreengrabsStopSharingAlert final : public QObject {
    Q_OBJECT
public:
    ScreengrabsStopSharingAlert(ScreengrabsShareQuestion& question, QWidget& host,
                                std::function<void(bool)> presentationChanged,
                                std::function<void(const ShareRecord&)> stop);
    ~ScreengrabsStopSharingAlert() override;

    QMessageBox* box() const { return m_box; }

private:
    void follow();
    void close(bool tells);

    QPointer<ScreengrabsShareQuestion> m_question;
    QPointer<QWidget> m_host;
    std::function<void(bool)> m_presentationChanged;
    std::function<void(const ShareRecord&)> m_stop;
    QPointer<QMessageBox> m_box;
};

} // namespace vl::screengrabs
