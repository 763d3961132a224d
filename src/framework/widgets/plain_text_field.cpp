#include "framework/widgets/plain_text_field.h"

#include "framework/widgets/plain_text_input.h"

namespace vl::app {

PlainTextField::PlainTextField(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    PlainTextInput::apply(*this, PlainTextInput::Settings::allOff());
}

PlainTextField::PlainTextField(const QString& text, const QString& placeholder, const QFont& font,
                               const QString& accessibilityLabel, const QString& identifier, QWidget* parent)
    : PlainTextField(parent)
{
    setFont(font);
    setPlaceholderText(placeholder);
    setText(text);
    setAccessibleName(accessibilityLabel);
    setObjectName(identifier);
}

void PlainTextField::setText(const QString& text)
{
    if (QLineEdit::text() == text)
        return;
    QLineEdit::setText(text);
    // Long texts show their beginning, cut at the end, until the user moves into them.
    if (!hasFocus())
        setCursorPosition(0);
}

} // namespace vl::app
