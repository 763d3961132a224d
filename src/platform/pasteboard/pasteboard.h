#pragma once

// The general pasteboard: the desktop's clipboard as the program reads and writes it. It holds
// at most one item (X11 and Wayland clipboards offer one selection in several types).
//
// The change count goes up by one for every change of the contents: at once for the program's
// own writes (so a writer can note the count its write produced, as the text paster does for the
// clipboard history), and for other programs' copies when the desktop reports them. The desktop
// clipboard has no such counter of its own; each backend keeps it.
//
// Backends: QtPasteboard (QClipboard, the real desktop clipboard) and SimulatedPasteboard (tests).
// Main thread only; `changed` is emitted on the main thread after the count moved.
#include "platform/pasteboard/pasteboard_item.h"

#include <QObject>

#include <optional>

namespace vl::platform {

class Pasteboard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Pasteboard() override;

    virtual qint64 changeCount() const = 0;
    // What the clipboard holds now, every type with its bytes; none when it is empty.
    virtual std::optional<PasteboardItem> contents() const = 0;
    // The same, leaving out every type whose data is larger than `maxBytesPerType` (below 0: no bound). Backends that
    // fetch from another program stop such a transfer as soon as its size shows, so a copy of
    // hundreds of megabytes costs no more than a small one; the base trims what contents() gave.
    virtual std::optional<PasteboardItem> boundedContents(qint64 maxBytesPerType) const;
    // Replaces the contents with the item. True when the clipboard holds exactly that item
    // afterwards; false when the desktop refused it, and the contents are then unknown (the old
    // ones, nothing, or part of the new item). Counts as one change either way.
    virtual bool write(const PasteboardItem& item) = 0;
    // Empties the clipboard; true when it is empty afterwards. Counts as one change.
    virtual bool clear() = 0;

    // The plain text of the contents, if any.
    std::optional<QString> string() const;

Q_SIGNALS:
    void changed();
};

} // namespace vl::platform
