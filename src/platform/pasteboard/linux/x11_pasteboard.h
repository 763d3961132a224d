#pragma once

// The X11 clipboard: Qt's clipboard for our own writes and for the change count (Qt learns of
// another program's copy at once through XFixes selection events), and a reader of its own for
// another program's contents, so that an owner that does not answer costs at most one second and
// never Qt's five-second wait per type. Contents we own ourselves are read from Qt, without the
// server (our own event loop could not answer a request while we wait for it).
#include "platform/pasteboard/linux/x11_clipboard_reader.h"
#include "platform/pasteboard/qt_pasteboard.h"

#include <memory>

namespace vl::platform {

class X11Pasteboard final : public Pasteboard {
    Q_OBJECT
public:
    // None when there is no X display to read from.
    static std::unique_ptr<X11Pasteboard> connect(QObject* parent = nullptr);
    ~X11Pasteboard() override;

    qint64 changeCount() const override { return m_qt->changeCount(); }
    std::optional<PasteboardItem> contents() const override;
    std::optional<PasteboardItem> boundedContents(qint64 maxBytesPerType) const override;
    bool write(const PasteboardItem& item) override { return m_qt->write(item); }
    bool clear() override { return m_qt->clear(); }

    // The last read found an owner that did not answer in time.
    bool lastReadTimedOut() const { return m_lastReadTimedOut; }

private:
    X11Pasteboard(std::unique_ptr<X11ClipboardReader> reader, QObject* parent);

    std::unique_ptr<QtPasteboard> m_qt;
    std::unique_ptr<X11ClipboardReader> m_reader;
    mutable bool m_lastReadTimedOut = false;
};

} // namespace vl::platform
