#include "capabilities/snippets/editor/snippet_editor_sheet.h"

#include "framework/widgets/plain_text_editor.h"
#include "framework/widgets/plain_text_field.h"
#include "capabilities/snippets/editor/snippet_sheet_style.h"
#include "capabilities/snippets/store/snippet_store.h"
#include "platform/ui/system_symbol.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QStackedWidget>
#include <QTextDocument>
#include <QVBoxLayout>

namespace vl::snippets {

namespace {

const QString bullets = QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022");

// The green tile with the snippets symbol.
class IconTile final : public QWidget {
public:
    explicit IconTile(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(34, 34);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(sheet::green(palette()));
        painter.drawRoundedRect(QRectF(rect()), 34 * 0.225, 34 * 0.225);
        platform::SystemSymbol::paint(painter, QRectF(rect()).adjusted(8, 8, -8, -8), QStringLiteral("text.quote"),
                                      Qt::white);
    }
};

// A divider line one point high in the primary colour at 7 %.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), sheet::primary(palette(), 0.07)); }
};

QColor faintFill(const QPalette& palette)
{
    return sheet::primary(palette, 0.05);
}
QColor hairline(const QPalette& palette)
{
    return sheet::primary(palette, 0.16);
}
QColor fieldBorder(const QPalette& palette)
{
    return sheet::primary(palette, 0.10);
}

// One row of the card: a 70-point label and the control, 12 apart, 10 points above and below.
QWidget* cardRow(const QString& title, QWidget* control, bool topAligned, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(12);
    auto* label = new QLabel(title, row);
    label->setFont(sheet::systemFont(13));
    label->setFixedWidth(70);
    label->setBuddy(control);
    if (topAligned)
        label->setContentsMargins(0, 6, 0, 0);
    layout->addWidget(label, 0, topAligned ? Qt::AlignTop : Qt::AlignVCenter);
    layout->addWidget(control, 1);
    return row;
}

} // namespace

SnippetEditorSheet::SnippetEditorSheet(SnippetStore& store, SnippetEditorRequest request, QWidget* parent)
    : QDialog(parent)
    , m_store(store)
    , m_request(request)
{
    setObjectName(QStringLiteral("snippets.editor"));
    setWindowTitle(m_request.isNew() ? QStringLiteral("New Snippet") : QStringLiteral("Edit Snippet"));
    setFixedWidth(540);
    setFont(sheet::systemFont(13));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, sheet::pageBackground(palette()));
    setPalette(background);
    confirmDeletion = [this](const QString& title, const QString& message) {
        QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::NoButton, this);
        QPushButton* remove = box.addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
        box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box.exec();
        return box.clickedButton() == remove;
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->setSizeConstraint(QLayout::SetFixedSize);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new IconTile(this), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("snippets.editor.title"));
    title->setFont(sheet::systemFont(15, QFont::DemiBold));
    titles->addWidget(title);
    titles->addWidget(new sheet::Note(
        QStringLiteral("Saved on this computer, and on your other computers when Sync is on."), this));
    header->addLayout(titles, 1);
    column->addLayout(header);

    // The card of four rows.
    auto* card = new sheet::RoundedBox(10, &sheet::cardBackground, nullptr, this);
    card->setFixedWidth(500);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(15, 0, 15, 0);
    rows->setSpacing(0);

    m_name = new QLineEdit(card);
    m_name->setObjectName(QStringLiteral("snippets.editor.name"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    m_name->setPlaceholderText(QStringLiteral("Support reply"));
    connect(m_name, &QLineEdit::textEdited, this, &SnippetEditorSheet::setName);
    rows->addWidget(cardRow(QStringLiteral("Name"), m_name, false, card));
    rows->addWidget(new Divider(card));

    auto* keywordColumn = new QWidget(card);
    auto* keywordLayout = new QVBoxLayout(keywordColumn);
    keywordLayout->setContentsMargins(0, 0, 0, 0);
    keywordLayout->setSpacing(5);
    auto* keywordBox = new sheet::RoundedBox(6, &faintFill, &hairline, keywordColumn);
    keywordBox->setFixedSize(220, 26);
    auto* keywordBoxLayout = new QHBoxLayout(keywordBox);
    keywordBoxLayout->setContentsMargins(8, 0, 8, 0);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    mono.setWeight(QFont::Medium);
    m_keyword = new app::PlainTextField(QString(), QStringLiteral(";ship"), mono, QStringLiteral("Keyword"),
                                        QStringLiteral("snippets.editor.keyword"), keywordBox);
    connect(m_keyword, &QLineEdit::textEdited, this, &SnippetEditorSheet::setKeyword);
    keywordBoxLayout->addWidget(m_keyword);
    keywordLayout->addWidget(keywordBox);
    m_keywordNote = new sheet::Note(QString(), keywordColumn);
    m_keywordNote->setObjectName(QStringLiteral("snippets.editor.keywordNote"));
    keywordLayout->addWidget(m_keywordNote);
    rows->addWidget(cardRow(QStringLiteral("Keyword"), keywordColumn, false, card));
    rows->addWidget(new Divider(card));

    auto* textColumn = new QWidget(card);
    auto* textLayout = new QVBoxLayout(textColumn);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(6);
    auto* textBox = new sheet::RoundedBox(6, &sheet::fieldFill, &fieldBorder, textColumn);
    textBox->setMinimumHeight(180);
    auto* textBoxLayout = new QVBoxLayout(textBox);
    textBoxLayout->setContentsMargins(0, 0, 0, 0);
    m_textArea = new QStackedWidget(textBox);
    m_text = new app::PlainTextEditor(QString(), QStringLiteral("Snippet"), QStringLiteral("snippets.editor.text"),
                                      m_textArea);
    m_text->document()->setDocumentMargin(6);
    m_text->setFixedHeight(180);
    connect(m_text, &app::PlainTextEditor::textEdited, this, &SnippetEditorSheet::setText);
    m_masked = new QLabel(bullets, m_textArea);
    m_masked->setObjectName(QStringLiteral("snippets.editor.masked"));
    m_masked->setAccessibleName(QStringLiteral("Snippet, hidden"));
    m_masked->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    m_masked->setContentsMargins(10, 10, 10, 10);
    m_masked->setMinimumHeight(180);
    m_masked->setFont(sheet::systemFont(13));
    QPalette maskedColours = m_masked->palette();
    maskedColours.setColor(QPalette::WindowText, sheet::secondary(palette()));
    m_masked->setPalette(maskedColours);
    m_textArea->addWidget(m_text);
    m_textArea->addWidget(m_masked);
    textBoxLayout->addWidget(m_textArea);
    textLayout->addWidget(textBox);
    m_show = new sheet::Button(QStringLiteral("Show"), sheet::Button::Kind::plain, textColumn);
    m_show->setObjectName(QStringLiteral("snippets.editor.show"));
    m_show->setAutoDefault(false);
    connect(m_show, &QPushButton::clicked, this, &SnippetEditorSheet::toggleShown);
    textLayout->addWidget(m_show, 0, Qt::AlignTrailing);
    rows->addWidget(cardRow(QStringLiteral("Snippet"), textColumn, true, card));
    rows->addWidget(new Divider(card));

    auto* sensitiveRow = new QWidget(card);
    auto* sensitiveLayout = new QHBoxLayout(sensitiveRow);
    sensitiveLayout->setContentsMargins(0, 10, 0, 10);
    sensitiveLayout->setSpacing(12);
    sensitiveLayout->addWidget(
        sheet::rowLabel(QStringLiteral("Sensitive"),
                        QStringLiteral("Hides the text in Quick Search and Settings, and leaves it out of search. The "
                                       "text is kept in the keyring."),
                        sensitiveRow),
        1);
    m_sensitive = new sheet::Switch(sensitiveRow);
    m_sensitive->setObjectName(QStringLiteral("snippets.editor.sensitive"));
    m_sensitive->setAccessibleName(QStringLiteral("Sensitive"));
    connect(m_sensitive, &QAbstractButton::clicked, this, [this](bool on) { setSensitive(on); });
    sensitiveLayout->addWidget(m_sensitive, 0, Qt::AlignVCenter);
    rows->addWidget(sensitiveRow);
    column->addWidget(card);

    m_error = new sheet::Note(QString(), this);
    m_error->setObjectName(QStringLiteral("snippets.editor.error"));
    m_error->setTint(sheet::orange(palette()));
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    if (!m_request.isNew()) {
        auto* remove = new sheet::Button(QStringLiteral("Delete\u2026"), sheet::Button::Kind::destructive, this);
        remove->setObjectName(QStringLiteral("snippets.editor.delete"));
        remove->setAutoDefault(false);
        connect(remove, &QPushButton::clicked, this, &SnippetEditorSheet::deleteSnippet);
        buttons->addWidget(remove);
    }
    buttons->addStretch(1);
    auto* cancelButton = new sheet::Button(QStringLiteral("Cancel"), sheet::Button::Kind::plain, this);
    cancelButton->setObjectName(QStringLiteral("snippets.editor.cancel"));
    cancelButton->setAutoDefault(false);
    connect(cancelButton, &QPushButton::clicked, this, &SnippetEditorSheet::cancel);
    buttons->addWidget(cancelButton);
    m_save = new sheet::Button(QStringLiteral("Save"), sheet::Button::Kind::prominent, this);
    m_save->setObjectName(QStringLiteral("snippets.editor.save"));
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &SnippetEditorSheet::save);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    connect(&m_store, &SnippetStore::editorRequestChanged, this, &SnippetEditorSheet::storeRequestChanged);
    connect(&m_store, &SnippetStore::snippetsChanged, this, &SnippetEditorSheet::refresh);
    load();
    refresh();
}

SnippetEditorSheet::~SnippetEditorSheet() = default;

SnippetEditorSheet* SnippetEditorSheet::present(SnippetStore& store, QWidget* parent)
{
    if (!store.editorRequest())
        return nullptr;
    auto* sheet = new SnippetEditorSheet(store, *store.editorRequest(), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->show();
    return sheet;
}

QString SnippetEditorSheet::deletionTitle()
{
    return QStringLiteral("Delete this snippet?");
}

QString SnippetEditorSheet::deletionMessage(const QString& name)
{
    return QStringLiteral("\u201C") + name.trimmed() + QStringLiteral("\u201D will be removed from this computer.");
}

std::optional<SnippetDraft::Problem> SnippetEditorSheet::problem() const
{
    return m_store.problem(m_draft, m_request.isNew() ? std::nullopt : std::optional(m_request.editing),
                           m_keepsSavedText);
}

void SnippetEditorSheet::load()
{
    if (m_didLoad)
        return;
    m_didLoad = true;
    if (m_request.isNew())
        return;
    if (const auto draft = m_store.draft(m_request.editing)) {
        m_draft = *draft;
        // A sensitive snippet opens masked; its saved text is read only when the user asks.
        m_keepsSavedText = draft->isSensitive;
    } else {
        m_errorMessage = QStringLiteral("This snippet no longer exists.");
    }
}

bool SnippetEditorSheet::revealSavedText()
{
    if (!m_keepsSavedText)
        return true;
    std::optional<QString> text;
    if (!m_request.isNew()) {
        if (const auto stored = m_store.snippet(m_request.editing)) {
            if (!stored->isSensitive) {
                text = stored->text;
            } else {
                try {
                    text = m_store.secrets().text(stored->id);
                } catch (const std::exception&) {
                    text.reset();
                }
            }
        }
    }
    if (!text) {
        m_errorMessage = QStringLiteral("Vellumet couldn\u2019t read this snippet\u2019s text from the keyring.");
        refresh();
        return false;
    }
    m_draft.text = *text;
    m_revealedText = *text;
    m_keepsSavedText = false;
    return true;
}

bool SnippetEditorSheet::updateKeepsSavedText() const
{
    if (m_request.isNew())
        return false;
    const auto stored = m_store.snippet(m_request.editing);
    if (!stored || !stored->isSensitive || !m_draft.isSensitive)
        return false;
    return m_keepsSavedText || (m_revealedText && m_draft.text == *m_revealedText);
}

void SnippetEditorSheet::setName(const QString& name)
{
    m_draft.name = name;
    refresh();
}

void SnippetEditorSheet::setKeyword(const QString& keyword)
{
    m_draft.keyword = keyword;
    refresh();
}

void SnippetEditorSheet::setText(const QString& text)
{
    m_draft.text = text;
    refresh();
}

void SnippetEditorSheet::setSensitive(bool sensitive)
{
    if (!sensitive && !revealSavedText()) {
        refresh();
        return;
    }
    m_draft.isSensitive = sensitive;
    m_showsSensitiveText = !sensitive;
    refresh();
}

void SnippetEditorSheet::toggleShown()
{
    if (m_showsSensitiveText)
        m_showsSensitiveText = false;
    else if (revealSavedText())
        m_showsSensitiveText = true;
    refresh();
}

void SnippetEditorSheet::fail(const std::exception& error)
{
    m_errorMessage = snippetErrorMessage(error);
    refresh();
}

void SnippetEditorSheet::save()
{
    if (problem())
        return;
    try {
        if (m_request.isNew())
            m_store.create(m_draft);
        else
            m_store.update(m_request.editing, m_draft, updateKeepsSavedText());
    } catch (const std::exception& error) {
        fail(error);
        return;
    }
    m_store.setEditorRequest(std::nullopt);
}

void SnippetEditorSheet::cancel()
{
    m_store.setEditorRequest(std::nullopt);
    if (isVisible())
        QDialog::done(QDialog::Rejected);
}

void SnippetEditorSheet::deleteSnippet()
{
    if (m_request.isNew())
        return;
    if (!confirmDeletion || !confirmDeletion(deletionTitle(), deletionMessage(m_draft.name)))
        return;
    try {
        m_store.remove({m_request.editing});
    } catch (const std::exception& error) {
        fail(error);
        return;
    }
    m_store.setEditorRequest(std::nullopt);
}

void SnippetEditorSheet::storeRequestChanged()
{
    const auto& request = m_store.editorRequest();
    if ((!request || *request != m_request) && isVisible())
        done(request ? QDialog::Rejected : QDialog::Accepted);
}

void SnippetEditorSheet::refresh()
{
    if (m_name->text() != m_draft.name)
        m_name->setText(m_draft.name);
    m_keyword->setText(m_draft.keyword);
    m_text->setText(m_draft.text);
    const bool masked = m_draft.isSensitive && !m_showsSensitiveText;
    m_textArea->setCurrentWidget(masked ? static_cast<QWidget*>(m_masked) : m_text);
    m_show->setVisible(m_draft.isSensitive);
    m_show->setText(m_showsSensitiveText ? QStringLiteral("Hide") : QStringLiteral("Show"));
    m_sensitive->setChecked(m_draft.isSensitive);

    const std::optional<SnippetDraft::Problem> current = problem();
    if (current == SnippetDraft::Problem::keywordHasSpaces || current == SnippetDraft::Problem::keywordInUse) {
        m_keywordNote->setText(message(*current));
        m_keywordNote->setTint(sheet::orange(palette()));
    } else {
        m_keywordNote->setText(QStringLiteral("A short word to find this snippet."));
        m_keywordNote->setTint(std::nullopt);
    }
    m_error->setVisible(m_errorMessage.has_value());
    m_error->setText(m_errorMessage.value_or(QString()));
    m_save->setEnabled(!current.has_value());
}

} // namespace vl::snippets
