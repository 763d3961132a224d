#pragma once

// The Clipboard tab's results: a "Recent" header with "Clear All" over one row per entry (the
// thumbnail well, the title and copy time, the page domain and source application with its
// icon), or the empty state. Rows are painted through the panel's shared row list, so hundreds of
// entries redraw within a frame; thumbnails and the pixel sizes of images copied as data are read
// off the main thread when a row first shows and kept while the view lives. Rows call back for
// everything: a click, the row menu's Copy, Paste, Edit and Delete.
#include "capabilities/clipboard/clipboard_entry.h"
#include "core/quick_search_key_action.h"
#include "quicksearch/views/quick_search_results_pane.h"

#include <QHash>
#include <QImage>
#include <QRect>

#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QPalette;
class QVBoxLayout;

namespace vl::app {
class ClearAllButton;
}
namespace vl::quicksearch {
class QuickSearchRowList;
}

namespace vl::clipboard {

// Where the parts of a clipboard row lie within the row's rectangle, and the texts they show
// (already cut to fit: the title and application name at their end, the domain at its start).
struct ClipboardRowLayout {
    QRect well;
    QRect title;
    QRect time;
    QRect globe;  // empty without a page domain
    QRect domain; // empty without a page domain
    QRect app;    // empty without a source application
    QRect icon;   // the 24 × 24 icon place, there also without an application
    QString titleText;
    QString timeText;
    QString domainText;
    QString appText;

    static ClipboardRowLayout of(const QRect& row, const ClipboardEntry& entry,
                                 const std::optional<QString>& pixelSize);
};

class ClipboardResultsView final : public quicksearch::QuickSearchResultsPane {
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
    ~ClipboardResultsView() override;

    const Config& config() const { return m_config; }
    const std::vector<ClipboardEntry>& entries() const { return m_config.entries; }
    // Follows the panel's selection in place.
    void setSelection(int selection) override;
    // Shows other entries (the history changed while the tab shows); keeps what was read.
    void setEntries(std::vector<ClipboardEntry> entries);

    // None while the empty state shows.
    quicksearch::QuickSearchRowList* list() const { return m_list; }
    app::ClearAllButton* clearButton() const { return m_clear; }
    // The row menu for an entry: Copy, Paste, (Edit), a divider, Delete.
    QMenu* makeRowMenu(const ClipboardEntry& entry, QWidget* parent) const;

    // What a row shows, as read so far: its title, the thumbnail of an image and the pixel size
    // of an image copied as data. Reading starts when the row is first painted.
    QString rowTitle(int row) const;
    std::optional<QImage> thumbnail(int row) const;
    std::optional<QString> pixelSize(int row) const;
    // Starts reading what the row needs; does nothing when it was asked for already.
    void requestDecorations(int row) const;
    // The media files asked for so far, and the reads not yet back.
    int requestedDecorations() const { return int(m_decorations.size()); }
    int decorationsPending() const { return m_pending; }
    // Paints one row (without its background) as the list's delegate does.
    void paintRow(QPainter& painter, const QRect& row, int index, const QPalette& palette) const;
    // The tooltip at a point of a row: the source application or the page domain.
    QString toolTipAt(const QRect& row, int index, const QPoint& point) const;

Q_SIGNALS:
    void thumbnailLoaded();
    void pixelSizeRead();

private:
    struct Decorations {
        bool thumbnailAsked = false;
        std::optional<QImage> thumbnail;
        bool pixelSizeAsked = false;
        std::optional<QString> pixelSize;
    };

    void build();
    void updateRows();
    const ClipboardEntry* entryAt(int row) const;
    void deleteSelected();

    Config m_config;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr;
    quicksearch::QuickSearchRowList* m_list = nullptr;
    app::ClearAllButton* m_clear = nullptr;
    // By media path, so an entry whose media path changes is read again.
    mutable QHash<QString, Decorations> m_decorations;
    mutable int m_pending = 0;
};

} // namespace vl::clipboard
