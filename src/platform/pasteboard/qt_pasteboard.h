#pragma once

// The desktop clipboard through QClipboard (X11 CLIPBOARD selection, or whatever the Qt platform
// offers). The change count is ours: the X11 clipboard keeps none. Our own writes count at once;
// another program's copy counts when Qt reports the clipboard changed while we do not own it
// (Qt also reports our own writes, and those are already counted).
//
// A write succeeds when reading the clipboard back gives every type of the item with its bytes:
// on X11 that read goes through the server when another program kept the selection, so a
// selection we failed to take shows as a failed write.
#include "platform/pasteboard/pasteboard.h"

#include <QPointer>

#include <memory>

class QClipboard;

class QMimeData;

namespace vl::platform {

class QtPasteboard final : public Pasteboard {
    Q_OBJECT
public:
    // `clipboard` none: the application's clipboard (a QGuiApplication must exist).
    explicit QtPasteboard(QClipboard* clipboard = nullptr, QObject* parent = nullptr);
    ~QtPasteboard() override;

    qint64 changeCount() const override { return m_changeCount; }
    std::optional<PasteboardItem> contents() const override;
    bool write(const PasteboardItem& item) override;
    bool clear() override;
    std::optional<qint64> readsByOthers() const override;
    bool offerAsSelection() override;

    // How often what this pasteboard wrote last has been read (shared with the written data).
    struct Reads;

private:
    void clipboardChanged();
    void countOwnChange();
    // Takes back the primary selection this pasteboard offered, while it still holds it.
    void withdrawSelection();

    QPointer<QClipboard> m_clipboard;
    qint64 m_changeCount = 0;
    // Set while we change the clipboard: Qt reports that change synchronously on some platforms.
    bool m_changing = false;
    // Counts the reads of what this pasteboard wrote last; shared with the data it wrote, which
    // the clipboard may keep after the pasteboard is gone.
    std::shared_ptr<Reads> m_reads;
    const QMimeData* m_written = nullptr;
    // The primary selection offered last (owned by the clipboard while it holds it).
    const QMimeData* m_offeredSelection = nullptr;
};

} // namespace vl::platform
