#pragma once

// The question under a shortcut row when the recorded keys belong to another owner:
// "<keys> is used by <owner>." in orange, then Replace and Cancel.
#include "shortcuts/pending_shortcut_replacement.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace vl::shortcuts {

class ShortcutReplacementPrompt final : public QWidget {
    Q_OBJECT

public:
    ShortcutReplacementPrompt(PendingShortcutReplacement pending, std::function<void()> replace,
                              std::function<void()> cancel, QWidget* parent = nullptr);

    const PendingShortcutReplacement& pending() const { return m_pending; }

    // "<keys> is used by <owner's full title>."
    static QString messageText(const PendingShortcutReplacement& pending);
    // "Use <keys> here. <owner's full title> will have no shortcut."
    static QString replaceHelpText(const PendingShortcutReplacement& pending);

    QLabel* messageLabel() const { return m_message; }
    QPushButton* replaceButton() const { return m_replace; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    PendingShortcutReplacement m_pending;
    QLabel* m_message;
    QPushButton* m_replace;
    QPushButton* m_cancel;
};

} // namespace vl::shortcuts
