#pragma once

// What the Quick Search paste flow needs of its neighbours, as narrow seams: the panel's owner,
// the clipboard history (so Quick Search's own writes are not recorded), and the text paster that
// posts the paste chord. The composition root adapts the real services to them.
#include <QString>

#include <cstdint>
#include <optional>

namespace vl::clipboard {
struct ClipboardEntry;
}

namespace vl::quicksearch {

// The application a paste goes to.
struct PasteTarget {
    qint64 processIdentifier = 0;
    // The application is this program itself.
    bool isVellumet = false;

    friend bool operator==(const PasteTarget&, const PasteTarget&) = default;
};

// The controller's side of the paste flow.
class QuickSearchPasteOwner {
public:
    virtual ~QuickSearchPasteOwner() = default;
    virtual bool isPanelVisible() const = 0;
    virtual void closePanel() = 0;
};

class QuickSearchClipboardHistory {
public:
    virtual ~QuickSearchClipboardHistory() = default;
    // Writes a clipboard entry to the clipboard; false when it cannot.
    virtual bool writeEntryToPasteboard(const clipboard::ClipboardEntry& entry, bool ignoreInHistory) = 0;
    // The clipboard's current change is not recorded.
    virtual void ignoreCurrentChange() = 0;
};

// The text paster of the shortcuts layer, as the paste flow uses it. Both throw on failure.
class QuickSearchTextPasting {
public:
    virtual ~QuickSearchTextPasting() = default;
    // Writes the text to the clipboard and posts the paste chord.
    virtual void paste(const QString& text, bool concealed) = 0;
    // Posts the paste chord only.
    virtual void pressPaste() = 0;
};

} // namespace vl::quicksearch
