#include "framework/widgets/plain_text_editor.h"

#include "framework/widgets/plain_text_input.h"

#include <QApplication>
#include <QMimeData>
#include <QScrollBar>

namespace vl::app {

PlainTextEditor::PlainTextEditor(QWidget* parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setUndoRedoEnabled(true);
    QFont font = QApplication::font();
    font.setPixelSize(13);
    setFont(font);
    document()->setDocumentMargin(0);
    setViewportMargins(0, 2, 0, 2);
    PlainTextInput::apply(*this, PlainTextInput::Settings::allOff());
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingText)
            Q_EMIT textEdited(toPlainText());
    });
}

PlainTextEditor::PlainTextEditor(const QString& text, const QString& accessibilityLabel, const QString& identifier,
                                 QWidget* parent)
    : PlainTextEditor(parent)
{
    setText(text);
    setAccessibleName(accessibilityLabel);
    setObjectName(identifier);
}

void PlainTextEditor::setText(const QString& text)
{
    if (toPlainText() == text)
        return;
    m_settingText = true;
    setPlainText(text);
    m_settingText = false;
}

bool PlainTextEditor::canInsertFromMimeData(const QMimeData* source) const
{
    return source && source->hasText();
}

void PlainTextEditor::insertFromMimeData(const QMimeData* source)
{
    // Only the text of what is pasted or dropped: no formatting, no images.
    if (source && source->hasText())
        insertPlainText(source->text());
}

} // namespace vl::app
