#pragma once

// A single-line plain-text input: every automatic substitution off (plain_text_input.h), no
// border, no background, no focus ring, the given font and placeholder. setText() leaves an
// equal text alone, so the caret and the undo history survive a model writing back.
//
// A Mac text field shares one editor per window and must save and restore that editor's
// switches around each edit; Qt gives every line edit its own input method hints, so this field
// changes nothing that another field of the window reads.
//
// Main thread only.
#include <QFont>
#include <QLineEdit>
#include <QString>

namespace vl::app {

class PlainTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit PlainTextField(QWidget* parent = nullptr);
    // `identifier` is the object name (the accessibility identifier).
    PlainTextField(const QString& text, const QString& placeholder, const QFont& font, const QString& accessibilityLabel,
                   const QString& identifier, QWidget* parent = nullptr);

    // Replaces the text only when it differs. The user's edits arrive through textEdited().
    void setText(const QString& text);
};

} // namespace vl::app
