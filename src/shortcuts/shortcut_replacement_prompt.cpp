#include "shortcuts/shortcut_replacement_prompt.h"

#include "core/shortcut_display.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl::shortcuts {

ShortcutReplacementPrompt::ShortcutReplacementPrompt(PendingShortcutReplacement pending,
                                                     std::function<void()> replace, std::function<void()> cancel,
                                                     QWidget* parent)
    : QWidget(parent)
    , m_pending(std::move(pending))
    , m_message(new QLabel(messageText(m_pending), this))
    , m_replace(new QPushButton(QStringLiteral("Replace"), this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("shortcut.replacementPrompt"));

    m_message->setStyleSheet(QStringLiteral("color: orange;"));
    m_message->setWordWrap(true);

    m_replace->setObjectName(QStringLiteral("shortcut.replace"));
    m_replace->setToolTip(replaceHelpText(m_pending));
    m_cancel->setObjectName(QStringLiteral("shortcut.keep"));
    connect(m_replace, &QPushButton::clicked, this, [replace = std::move(replace)] {
        if (replace)
            replace();
    });
    connect(m_cancel, &QPushButton::clicked, this, [cancel = std::move(cancel)] {
        if (cancel)
            cancel();
    });

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch();
    buttons->addWidget(m_replace);
    buttons->addWidget(m_cancel);
    buttons->addStretch();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->setAlignment(Qt::AlignLeading);
    column->addWidget(m_message);
    column->addLayout(buttons);
}

QString ShortcutReplacementPrompt::messageText(const PendingShortcutReplacement& pending)
{
    return core::ShortcutDisplay::text(pending.binding) + QStringLiteral(" is used by ") + pending.owner.fullTitle()
        + QStringLiteral(".");
}

QString ShortcutReplacementPrompt::replaceHelpText(const PendingShortcutReplacement& pending)
{
    return QStringLiteral("Use ") + core::ShortcutDisplay::text(pending.binding) + QStringLiteral(" here. ")
        + pending.owner.fullTitle() + QStringLiteral(" will have no shortcut.");
}

} // namespace vl::shortcuts
