#pragma once

// The sheet in which the user creates one snippet, or edits or deletes an existing one. It is
// opened for the store's editor request and closes when that request is cleared (by Save,
// Delete, Cancel, or anyone else). The text of a sensitive snippet stays masked and unread until
// the user asks for it (Show, or turning Sensitive off); saving without reading it keeps the
// stored text. Failures stay on the sheet as a note above the buttons.
//
// Other views open it through SnippetEditorSheet::present(store, parent) after setting the
// store's editor request. Main thread only.
#include "capabilities/snippets/model/snippet_draft.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace vl::app {
class PlainTextEditor;
class PlainTextField;
} // namespace vl::app

namespace vl::snippets {

class SnippetStore;

namespace sheet {
class Note;
class Switch;
} // namespace sheet

class SnippetEditorSheet final : public QDialog {
    Q_OBJECT
public:
    SnippetEditorSheet(SnippetStore& store, SnippetEditorRequest request, QWidget* parent = nullptr);
    ~SnippetEditorSheet() override;

    // Shows the sheet for the store's current request, window-modal over `parent`; nothing when
    // there is no request. The sheet deletes itself once closed.
    static SnippetEditorSheet* present(SnippetStore& store, QWidget* parent);

    // Asks whether to delete (the alert); answers true to delete. Tests replace it.
    std::function<bool(const QString& title, const QString& message)> confirmDeletion;

    const SnippetEditorRequest& request() const { return m_request; }
    const SnippetDraft& draft() const { return m_draft; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    bool showsSensitiveText() const { return m_showsSensitiveText; }
    bool keepsSavedText() const { return m_keepsSavedText; }
    // The draft's problem as the store judges it.
    std::optional<SnippetDraft::Problem> problem() const;

    // What the controls do.
    void setName(const QString& name);
    void setKeyword(const QString& keyword);
    void setText(const QString& text);
    void setSensitive(bool sensitive);
    void toggleShown();
    void save();
    void cancel();
    void deleteSnippet();

    // "Delete this snippet?" and its message for the draft's name.
    static QString deletionTitle();
    static QString deletionMessage(const QString& name);

    // Escape and closing the window cancel.
    void reject() override { cancel(); }

private:
    void load();
    bool revealSavedText();
    bool updateKeepsSavedText() const;
    void fail(const std::exception& error);
    void refresh();
    void storeRequestChanged();

    SnippetStore& m_store;
    SnippetEditorRequest m_request;
    SnippetDraft m_draft;
    bool m_didLoad = false;
    std::optional<QString> m_errorMessage;
    bool m_showsSensitiveText = false;
    bool m_keepsSavedText = false;
    std::optional<QString> m_revealedText;

    QLineEdit* m_name = nullptr;
    app::PlainTextField* m_keyword = nullptr;
    sheet::Note* m_keywordNote = nullptr;
    QStackedWidget* m_textArea = nullptr;
    app::PlainTextEditor* m_text = nullptr;
    QLabel* m_masked = nullptr;
    QPushButton* m_show = nullptr;
    sheet::Switch* m_sensitive = nullptr;
    sheet::Note* m_error = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace vl::snippets
