#include "platform/pasteboard/linux/x11_pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vl::platform {

std::unique_ptr<X11Pasteboard> X11Pasteboard::connect(QObject* parent)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !QGuiApplication::clipboard())
        return nullptr;
    auto reader = X11ClipboardReader::connect();
    if (!reader)
        return nullptr;
    return std::unique_ptr<X11Pasteboard>(new X11Pasteboard(std::move(reader), parent));
}

X11Pasteboard::X11Pasteboard(std::unique_ptr<X11ClipboardReader> reader, QObject* parent)
    : Pasteboard(parent)
    , m_qt(std::make_unique<QtPasteboard>())
    , m_reader(std::move(reader))
{
    QObject::connect(m_qt.get(), &Pasteboard::changed, this, &Pasteboard::changed);
}

X11Pasteboard::~X11Pasteboard() = default;

std::optional<PasteboardItem> X11Pasteboard::contents() const
{
    return boundedContents(-1);
}

std::optional<PasteboardItem> X11Pasteboard::boundedContents(qint64 maxBytesPerType) const
{
    m_lastReadTimedOut = false;
    if (QGuiApplication::clipboard()->ownsClipboard())
        return maxBytesPerType < 0 ? m_qt->contents() : m_qt->boundedContents(maxBytesPerType);
    const X11ClipboardReader::Result result = m_reader->read(maxBytesPerType);
    m_lastReadTimedOut = result.timedOut;
    return result.item;
}

} // namespace vl::platform
