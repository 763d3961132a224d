#include "platform/pasteboard/qt_pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>

namespace vl::platform {

namespace {

// Types that hold no content of the item: the X11 selection protocol's own targets (which Qt
// lists among the formats of another program's selection), and Qt's in-process stand-in for an
// image, whose bytes mean nothing outside Qt (the image also travels as "image/png" and friends).
// Writing them back would offer them as data.
bool carriesNoContent(const QString& type)
{
    static const QStringList protocolTargets{
        QStringLiteral("TARGETS"),          QStringLiteral("MULTIPLE"),         QStringLiteral("TIMESTAMP"),
        QStringLiteral("SAVE_TARGETS"),     QStringLiteral("DELETE"),           QStringLiteral("INSERT_SELECTION"),
        QStringLiteral("INSERT_PROPERTY"),
    };
    return protocolTargets.contains(type) || type.startsWith(QLatin1String("application/x-qt-image"));
}

// This program's own reads of the clipboard, which are not another program's. The clipboard is
// only touched on the main thread, so a plain counter does; a thread-local one here also made
// mold lay out a binary that the loader refused.
int ownReads = 0;

struct OwnRead {
    OwnRead() { ++ownReads; }
    ~OwnRead() { --ownReads; }
    OwnRead(const OwnRead&) = delete;
    OwnRead& operator=(const OwnRead&) = delete;
};

} // namespace

struct QtPasteboard::Reads {
    qint64 count = 0;
};

namespace {

// Data that counts how often it is read: the X server's requests for the selection come to it
// through Qt, one read for each program that pastes it.
class CountedMimeData final : public QMimeData {
public:
    explicit CountedMimeData(std::shared_ptr<QtPasteboard::Reads> reads)
        : m_reads(std::move(reads))
    {
    }

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override
    {
        if (ownReads == 0)
            ++m_reads->count;
        return QMimeData::retrieveData(type, preferred);
    }

private:
    std::shared_ptr<QtPasteboard::Reads> m_reads;
};

} // namespace

QtPasteboard::QtPasteboard(QClipboard* clipboard, QObject* parent)
    : Pasteboard(parent)
    , m_clipboard(clipboard ? clipboard : QGuiApplication::clipboard())
{
    if (m_clipboard)
        connect(m_clipboard, &QClipboard::dataChanged, this, &QtPasteboard::clipboardChanged);
}

QtPasteboard::~QtPasteboard() = default;

std::optional<PasteboardItem> QtPasteboard::contents() const
{
    if (!m_clipboard)
        return std::nullopt;
    const OwnRead own;
    const QMimeData* mime = m_clipboard->mimeData(QClipboard::Clipboard);
    if (!mime)
        return std::nullopt;
    PasteboardItem item;
    for (const QString& type : mime->formats()) {
        if (!carriesNoContent(type))
            item.setData(type, mime->data(type));
    }
    if (item.isEmpty())
        return std::nullopt;
    return item;
}

bool QtPasteboard::write(const PasteboardItem& item)
{
    if (!m_clipboard)
        return false;
    const OwnRead own;
    withdrawSelection();
    m_reads = std::make_shared<Reads>();
    auto mime = std::make_unique<CountedMimeData>(m_reads);
    for (const PasteboardItem::Representation& representation : item.representations)
        mime->setData(representation.type, representation.data);
    m_written = mime.get();
    m_changing = true;
    m_clipboard->setMimeData(mime.release(), QClipboard::Clipboard);
    m_changing = false;
    countOwnChange();

    const QMimeData* now = m_clipboard->mimeData(QClipboard::Clipboard);
    if (!now)
        return item.isEmpty();
    for (const PasteboardItem::Representation& representation : item.representations) {
        if (!now->hasFormat(representation.type) || now->data(representation.type) != representation.data)
            return false;
    }
    return true;
}

std::optional<qint64> QtPasteboard::readsByOthers() const
{
    if (!m_clipboard || !m_reads || !m_clipboard->ownsClipboard())
        return std::nullopt;
    const OwnRead own;
    if (m_clipboard->mimeData(QClipboard::Clipboard) != m_written)
        return std::nullopt;
    return m_reads->count;
}

bool QtPasteboard::offerAsSelection()
{
    if (!m_clipboard || !m_clipboard->supportsSelection() || !m_clipboard->ownsClipboard())
        return false;
    const OwnRead own;
    const QMimeData* written = m_clipboard->mimeData(QClipboard::Clipboard);
    if (!written)
        return false;
    // The same data, counted with the clipboard's when this pasteboard wrote it: whichever
    // selection the program in front pastes, its read is the read the restore waits for.
    auto mime = std::make_unique<CountedMimeData>(written == m_written && m_reads ? m_reads : std::make_shared<Reads>());
    for (const QString& type : written->formats())
        mime->setData(type, written->data(type));
    m_offeredSelection = mime.get();
    m_clipboard->setMimeData(mime.release(), QClipboard::Selection);
    return m_clipboard->ownsSelection();
}

void QtPasteboard::withdrawSelection()
{
    if (!m_offeredSelection || !m_clipboard)
        return;
    const OwnRead own;
    // A concealed text must not stay behind in the selection once the clipboard lets it go.
    if (m_clipboard->ownsSelection() && m_clipboard->mimeData(QClipboard::Selection) == m_offeredSelection)
        m_clipboard->clear(QClipboard::Selection);
    m_offeredSelection = nullptr;
}

bool QtPasteboard::clear()
{
    if (!m_clipboard)
        return false;
    withdrawSelection();
    m_changing = true;
    m_clipboard->clear(QClipboard::Clipboard);
    m_changing = false;
    countOwnChange();
    const QMimeData* now = m_clipboard->mimeData(QClipboard::Clipboard);
    return !now || now->formats().isEmpty();
}

void QtPasteboard::clipboardChanged()
{
    if (m_changing || !m_clipboard || m_clipboard->ownsClipboard())
        return;
    ++m_changeCount;
    Q_EMIT changed();
}

void QtPasteboard::countOwnChange()
{
    ++m_changeCount;
    Q_EMIT changed();
}

} // namespace vl::platform
