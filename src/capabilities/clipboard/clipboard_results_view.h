#pragma once

// The Clipboard tab's results: a "Recent" header with "Clear All" over one row per entry (the
// thumbnail well, the title and copy time, the page domain and source application with its
// icon), or the empty state. Rows call back for everything: a click, the row menu's Copy, Paste,
// Edit and Delete. Holds no state but the header's confirmation and each image title's pixel size.
#include "capabilities/clipboard/clipboard_entry.h"
#include "core/quick_search_key_action.h"

#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QMenu;

namespace vl::app {
class ClearAllButton;
}

namespace vl::clipboard {

class ClipboardRow;

class ClipboardResultsView final : public QWidget {
    Q_OBJECT
public:
    struct Config {
        std::vector<ClipboardEntry> entries;
        int selection = 0;
        std::function<void(const ClipboardEntry&, const core::QuickSearchClick&)> click;
        std::function<void(const ClipboardEntry&)> copy;
        std::function<void(const ClipboardEntry&)> paste;
        std::function<void(const ClipboardEntry&)> edit; // empty: no "Edit"
        std::function<void(const ClipboardEntry&)> remove;
        std::function<void()> clear;
        std::function<void(bool)> confirmationPresentationChanged;
        QString emptyTitle;
        QString clearTitle;
        QString clearMessage;
    };

    explicit ClipboardResultsView(Config config, QWidget* parent = nullptr);

    const Config& config() const { return m_config; }
    std::vector<ClipboardRow*> rows() const { return m_rows; }
    app::ClearAllButton* clearButton() const { return m_clear; }
    // The row menu for an entry: Copy, Paste, (Edit), a divider, Delete.
    QMenu* makeRowMenu(const ClipboardEntry& entry, QWidget* parent) const;

private:
    Config m_config;
    std::vector<ClipboardRow*> m_rows;
    app::ClearAllButton* m_clear = nullptr;
};

// One row. The title of an image copied as data shows its pixel size once read off the main
// thread.
class ClipboardRow final : public QWidget {
    Q_OBJECT
public:
    ClipboardRow(const ClipboardEntry& entry, bool selected, const ClipboardResultsView& view, QWidget* parent = nullptr);

    const ClipboardEntry& entry() const { return m_entry; }
    QLabel* titleLabel() const { return m_title; }
    const std::optional<QString>& pixelSize() const { return m_pixelSize; }

Q_SIGNALS:
    void pixelSizeRead();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ClipboardEntry m_entry;
    bool m_selected;
    const ClipboardResultsView& m_view;
    QLabel* m_title = nullptr;
    std::optional<QString> m_pixelSize;
};

} // namespace vl::clipboard
