#pragma once

// The Emoji tab's results: why the tab is empty (capability off, catalogue not loadable, still
// loading, no match), or, for an empty query, the selected emoji's name line over a grid of
// emoji in sections, or, for a typed query, a list of the matching emoji. Cells and rows report
// clicks to the content and show the selection; the emoji are drawn with the colour emoji font.
//
// Main thread only. The view holds no state of its own: the panel builds a new one whenever the
// query or the selection changes, and it redraws itself when the content's library arrives.
#include "capabilities/emoji/emoji_tab_content.h"

#include <QWidget>

#include <functional>

class QScrollArea;

namespace vl::emoji {

class EmojiTabResults final : public QWidget {
    Q_OBJECT
public:
    using Click = std::function<void(const core::QuickSearchClick&, const EmojiTabContent::RowID&)>;

    static QString turnedOffTitle() { return QStringLiteral("Emoji Picker is turned off. Turn it on in Settings › Plugins."); }
    static QString failedTitle() { return QStringLiteral("Emoji couldn’t be loaded"); }
    static QString noMatchTitle() { return QStringLiteral("No emoji match"); }

    enum class Shows { turnedOff, failed, loading, sections, results, noMatch };

    EmojiTabResults(EmojiTabContent& content, QString query, int selection, Click click, QWidget* parent = nullptr);

    Shows shows() const { return m_shows; }
    // The glyph shown for an emoji with the preferred tone.
    QString shownGlyph(const Emoji& emoji) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    EmojiTabContent& m_content;
    QString m_query;
    int m_selection;
    Click m_click;
    Shows m_shows = Shows::loading;
    // The selected emoji's name, read out when the view first shows after a keyboard move.
    QString m_announcement;
};

} // namespace vl::emoji
