#pragma once

// A multi-line plain-text input: no rich text, no pasted formatting or images, every automatic
// substitution off (plain_text_input.h), transparent, the system font at 13 pixels. setText()
// leaves an equal text alone, so a model that writes back what the user typed never resets the
// caret, the selection or the undo history.
//
// Main thread only.
#include <QPlainTextEdit>
#include <QString>

namespace vl::app {

class PlainTextEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PlainTextEditor(QWidget* parent = nullptr);
    // `identifier` is the object name (the accessibility identifier).
    PlainTextEditor(const QString& text, const QString& accessibilityLabel, const QString& identifier,
                    QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    // Replaces the text only when it differs.
    void setText(const QString& text);

Q_SIGNALS:
    // The text changed by the user (not by setText()).
    void textEdited(const QString& text);

protected:
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;

private:
    bool m_settingText = false;
};

} // namespace vl::app
