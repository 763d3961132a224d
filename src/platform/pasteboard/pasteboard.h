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
#include "platform/workspace/running_application.h"

#include <QObject>

#include <functional>
#include <optional>

namespace vl::platform {

// How much of each type a read may fetch; below 0: no bound.
struct PasteboardReadLimits {
    qint64 imageBytes = -1; // the "image/..." types
    qint64 otherBytes = -1; // every other type
    qint64 limitFor(const QString& type) const
    {
        return type.startsWith(QLatin1String("image/")) ? imageBytes : otherBytes;
    }
};

// What one read of the contents found.
struct PasteboardRead {
    // None when the clipboard is empty, its owner did not answer in time or offered nothing.
    std::optional<PasteboardItem> item;
    // The owner kept the transfer waiting past the read's deadline; nothing was kept of it.
    bool timedOut = false;
    // Types the owner offered that were left out for being larger than the read's limit.
    QStringList oversizedTypes;
    // The program that owns the contents, where the desktop names it (on X11, the process of the
    // selection owner's window). Never this program.
    std::optional<RunningApplication> owner;
};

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

    // Reads the contents within the limits and hands what it found to `done`, on the main thread.
    // Backends that fetch from another program do so off the main thread, with one deadline for
    // the whole transfer, and call `done` later; the others (and the base) call it at once.
    // One read at a time: a read asked for while one runs is answered after it, with fresh contents.
    virtual void read(const PasteboardReadLimits& limits, std::function<void(PasteboardRead)> done);

    // The plain text of the contents, if any.
    std::optional<QString> string() const;

    // How often other programs have read what this program last wrote, while it is still what the
    // clipboard holds; none when this program's write is no longer there or the backend cannot
    // tell.
    virtual std::optional<qint64> readsByOthers() const { return std::nullopt; }

    // Offers what the clipboard holds, while this program holds it, as the desktop's
    // primary selection too (X11 PRIMARY), for the programs that paste only that one (a default
    // xterm with Shift+Insert); a read of it counts among readsByOthers. It leaves the selection at
    // this pasteboard's next write or clear. False when the desktop has no such selection or the
    // clipboard holds another program's contents.
    virtual bool offerAsSelection() { return false; }

Q_SIGNALS:
    void changed();
};

} // namespace vl::platform
