#pragma once

// The X11 clipboard: Qt's clipboard for our own writes and for the change count (Qt learns of
// another program's copy at once through XFixes selection events), and readers of its own for
// another program's contents, so that an owner that does not answer or trickles its answer costs
// at most the reader's deadline and never Qt's five-second wait per type. Contents we own
// ourselves are read from Qt, without the server (our own event loop could not answer a request
// while we wait for it).
//
// read() fetches on a thread of its own, over a connection of its own, and answers on the main
// thread, naming the owner's program; contents() and boundedContents() read at once on the
// calling thread, over another connection, for callers that need the contents before they go on.
// What the last read of another program's contents found is kept until the clipboard changes:
// a read it covers is answered from it, without asking the owner again (a paste that keeps the
// user's clipboard for later reads it twice in a row, and the owner may be slow to answer).
#include "platform/pasteboard/linux/x11_clipboard_reader.h"
#include "platform/pasteboard/qt_pasteboard.h"

#include <deque>
#include <memory>
#include <thread>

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
    void read(const PasteboardReadLimits& limits, std::function<void(PasteboardRead)> done) override;
    bool write(const PasteboardItem& item) override { return m_qt->write(item); }
    bool clear() override { return m_qt->clear(); }
    std::optional<qint64> readsByOthers() const override { return m_qt->readsByOthers(); }
    bool offerAsSelection() override { return m_qt->offerAsSelection(); }

    // The last read found an owner that did not answer in time.
    bool lastReadTimedOut() const { return m_lastReadTimedOut; }

private:
    struct Waiting {
        PasteboardReadLimits limits;
        std::function<void(PasteboardRead)> done;
    };
    X11Pasteboard(std::unique_ptr<X11ClipboardReader> reader, std::unique_ptr<X11ClipboardReader> background,
                  QObject* parent);
    void startNextRead();
    void finishRead(PasteboardRead result);

    // The last complete read of another program's contents, at the change count it began at.
    struct KeptRead {
        qint64 changeCount = -1;
        PasteboardReadLimits limits;
        QStringList oversizedTypes;
        std::optional<PasteboardItem> item;
    };
    // The kept read, trimmed to the bound, when it covers a read with that bound now.
    std::optional<std::optional<PasteboardItem>> keptContents(qint64 maxBytesPerType) const;
    void keep(qint64 changeCount, const PasteboardReadLimits& limits, const QStringList& oversizedTypes,
              const std::optional<PasteboardItem>& item) const;

    std::unique_ptr<QtPasteboard> m_qt;
    std::unique_ptr<X11ClipboardReader> m_reader;
    // Used by the reading thread alone while it runs.
    std::unique_ptr<X11ClipboardReader> m_backgroundReader;
    std::thread m_readingThread;
    bool m_reading = false;
    std::deque<Waiting> m_waiting;
    mutable bool m_lastReadTimedOut = false;
    mutable KeptRead m_kept;
    // The change count when the background read under way began.
    qint64 m_readingChangeCount = -1;
};

} // namespace vl::platform
