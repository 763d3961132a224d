#pragma once

// The "History" group of the Clipboard History settings page: what the history keeps and what
// that costs. The page's switch, shortcut and permissions are the settings window's standard
// capability controls; this group goes below them.
#include <QWidget>

namespace vl::clipboard {

// "Keeps the 50 most recent copied text and image items on this computer, plus every screenshot
// it lists. ..."
QString clipboardHistoryNote();

class ClipboardSettingsView final : public QWidget {
    Q_OBJECT
public:
    explicit ClipboardSettingsView(QWidget* parent = nullptr);
};

} // namespace vl::clipboard
