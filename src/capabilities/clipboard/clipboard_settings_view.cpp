#include "capabilities/clipboard/clipboard_settings_view.h"

#include "capabilities/clipboard/clipboard_history_service.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vl::clipboard {

QString clipboardHistoryNote()
{
    return QStringLiteral("Keeps the %1 most recent copied text and image items on this computer, plus every "
                          "screenshot it lists. Images up to 50 MB each are stored separately, so a full history "
                          "can use several gigabytes. Copied secrets remain until you delete them or newer copies "
                          "replace them.")
        .arg(ClipboardHistoryService::itemLimit);
}

ClipboardSettingsView::ClipboardSettingsView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("clipboardHistorySettings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("History"), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    layout->addWidget(title);
    auto* note = new QLabel(clipboardHistoryNote(), this);
    note->setObjectName(QStringLiteral("clipboardHistoryNote"));
    note->setWordWrap(true);
    QFont noteFont = note->font();
    noteFont.setPixelSize(11);
    note->setFont(noteFont);
    QPalette palette = note->palette();
    QColor secondary = palette.color(QPalette::WindowText);
    secondary.setAlphaF(0.6);
    palette.setColor(QPalette::WindowText, secondary);
    note->setPalette(palette);
    layout->addWidget(note);
}

} // namespace vl::clipboard
