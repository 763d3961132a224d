#include "platform/pasteboard/linux/x11_pasteboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QSet>

#include <algorithm>

namespace vl::platform {

namespace {

// Whether the process was started for this X display (its DISPLAY is ours).
bool runsOnDisplay(ProcessId pid, const QByteArray& display)
{
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (display.isEmpty() || !environ.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wanted = QByteArrayLiteral("DISPLAY=") + display;
    for (const QByteArray& entry : environ.read(1 << 20).split('\0')) {
        if (entry == wanted)
            return true;
    }
    return false;
}

// Whether the number names a process of its own, not a thread of another: /proc answers for a
// thread's number too (with its process's parent and environment), and threads take numbers from
// the same counter, such as the one this program starts to read the clipboard.
bool isProcess(ProcessId pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.read(4096).split('\n')) {
        if (line.startsWith("Tgid:"))
            return line.mid(5).trimmed().toLongLong() == pid;
    }
    return false;
}

// The processes that adopt an orphan: the first process, and the subreapers above this program
// (a user's service manager), which are among its ancestors.
QSet<ProcessId> adopters(const ProcessTable& processes)
{
    QSet<ProcessId> found{1};
    ProcessId pid = QCoreApplication::applicationPid();
    for (int depth = 0; depth < 64 && pid > 1; ++depth) {
        const auto details = processes.read(pid);
        if (!details)
            break;
        pid = details->parentPid;
        found.insert(pid);
    }
    return found;
}

// The process that holds the owner's connection now. A client that forks after connecting and
// lets its parent end (xclip and xsel serve the selection from a child so) keeps the connection
// in that child while the server still names the parent: then the child is the first process
// after the parent that has been adopted (by the first process or a subreaper above this
// program) and runs on this display. A process started meanwhile by a program that still runs
// is not it: the accessibility bus's daemon, launched as this program starts, took a copy so. The
// child may come many numbers later: the parent forks only once it has read all it serves, and a
// busy desktop starts processes meanwhile (a window of 64 missed it under a parallel build).
// Threads are passed over: one of this program's own came right after xclip's and took the copy.
ProcessId holderOf(ProcessId connected)
{
    const ProcessTable processes;
    if (processes.read(connected))
        return connected;
    const QByteArray display = qgetenv("DISPLAY");
    const QSet<ProcessId> adopting = adopters(processes);
    constexpr ProcessId kForkWindow = 4096;
    // Numbers wrap at the kernel's limit and start again above the reserved ones.
    static const ProcessId kLimit = [] {
        QFile file(QStringLiteral("/proc/sys/kernel/pid_max"));
        bool ok = false;
        const ProcessId limit = file.open(QIODevice::ReadOnly) ? ProcessId(file.readAll().trimmed().toLongLong(&ok)) : 0;
        return ok && limit > 1000 ? limit : ProcessId(32768);
    }();
    constexpr ProcessId kFirstAfterWrap = 300;
    for (ProcessId step = 1; step <= kForkWindow; ++step) {
        ProcessId candidate = connected + step;
        if (candidate >= kLimit)
            candidate = kFirstAfterWrap + (candidate - kLimit);
        const auto details = processes.read(candidate);
        if (details && details->parentPid < connected && adopting.contains(details->parentPid) && isProcess(candidate)
            && runsOnDisplay(candidate, display))
            return candidate;
    }
    return 0;
}

} // namespace

std::unique_ptr<X11Pasteboard> X11Pasteboard::connect(QObject* parent)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !QGuiApplication::clipboard())
        return nullptr;
    auto reader = X11ClipboardReader::connect();
    auto background = X11ClipboardReader::connect();
    if (!reader || !background)
        return nullptr;
    return std::unique_ptr<X11Pasteboard>(new X11Pasteboard(std::move(reader), std::move(background), parent));
}

X11Pasteboard::X11Pasteboard(std::unique_ptr<X11ClipboardReader> reader,
                             std::unique_ptr<X11ClipboardReader> background, QObject* parent)
    : Pasteboard(parent)
    , m_qt(std::make_unique<QtPasteboard>())
    , m_reader(std::move(reader))
    , m_backgroundReader(std::move(background))
{
    QObject::connect(m_qt.get(), &Pasteboard::changed, this, &Pasteboard::changed);
}

X11Pasteboard::~X11Pasteboard()
{
    if (m_readingThread.joinable()) {
        m_backgroundReader->cancel();
        m_readingThread.join();
    }
}

std::optional<PasteboardItem> X11Pasteboard::contents() const
{
    return boundedContents(-1);
}

std::optional<PasteboardItem> X11Pasteboard::boundedContents(qint64 maxBytesPerType) const
{
    m_lastReadTimedOut = false;
    if (QGuiApplication::clipboard()->ownsClipboard())
        return m_qt->boundedContents(maxBytesPerType);
    if (auto kept = keptContents(maxBytesPerType))
        return *kept;
    const qint64 count = changeCount();
    const X11ClipboardReader::Result result = m_reader->read(maxBytesPerType);
    m_lastReadTimedOut = result.timedOut;
    if (!result.timedOut)
        keep(count, PasteboardReadLimits{maxBytesPerType, maxBytesPerType}, result.oversizedTypes, result.item);
    return result.item;
}

std::optional<std::optional<PasteboardItem>> X11Pasteboard::keptContents(qint64 maxBytesPerType) const
{
    if (m_kept.changeCount != changeCount())
        return std::nullopt;
    // Covered when the kept read left out nothing this one would fetch.
    const auto covers = [&](qint64 keptBound, bool imageTypes) {
        if (keptBound < 0 || (maxBytesPerType >= 0 && maxBytesPerType <= keptBound))
            return true;
        return std::none_of(m_kept.oversizedTypes.begin(), m_kept.oversizedTypes.end(), [&](const QString& type) {
            return type.startsWith(QLatin1String("image/")) == imageTypes;
        });
    };
    if (!covers(m_kept.limits.imageBytes, true) || !covers(m_kept.limits.otherBytes, false))
        return std::nullopt;
    if (!m_kept.item || maxBytesPerType < 0)
        return std::optional<PasteboardItem>(m_kept.item);
    PasteboardItem trimmed;
    for (const PasteboardItem::Representation& representation : m_kept.item->representations) {
        if (representation.data.size() <= maxBytesPerType)
            trimmed.setData(representation.type, representation.data);
    }
    return trimmed.isEmpty() ? std::optional<PasteboardItem>() : std::optional<PasteboardItem>(trimmed);
}

void X11Pasteboard::keep(qint64 changeCount, const PasteboardReadLimits& limits, const QStringList& oversizedTypes,
                         const std::optional<PasteboardItem>& item) const
{
    m_kept = KeptRead{changeCount, limits, oversizedTypes, item};
}

void X11Pasteboard::read(const PasteboardReadLimits& limits, std::function<void(PasteboardRead)> done)
{
    m_waiting.push_back({limits, std::move(done)});
    startNextRead();
}

void X11Pasteboard::startNextRead()
{
    if (m_reading || m_waiting.empty())
        return;
    if (QGuiApplication::clipboard()->ownsClipboard()) {
        // Our own contents: from Qt, at once, with no owner to name.
        const Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_qt->read(next.limits, next.done);
        startNextRead();
        return;
    }
    if (m_readingThread.joinable())
        m_readingThread.join();
    m_reading = true;
    m_readingChangeCount = changeCount();
    const PasteboardReadLimits limits = m_waiting.front().limits;
    m_readingThread = std::thread([this, limits] {
        const X11ClipboardReader::Result found = m_backgroundReader->read(limits);
        PasteboardRead result;
        result.item = found.item;
        result.timedOut = found.timedOut;
        result.oversizedTypes = found.oversizedTypes;
        const ProcessId holder = found.ownerPid > 0 ? holderOf(found.ownerPid) : 0;
        if (holder > 0 && holder != QCoreApplication::applicationPid())
            result.owner = ApplicationResolver().describe(holder, found.ownerHints);
        // Dropped with this object when it goes first.
        QMetaObject::invokeMethod(
            this, [this, result = std::move(result)]() mutable { finishRead(std::move(result)); },
            Qt::QueuedConnection);
    });
}

void X11Pasteboard::finishRead(PasteboardRead result)
{
    if (m_readingThread.joinable())
        m_readingThread.join();
    m_reading = false;
    m_lastReadTimedOut = result.timedOut;
    if (!result.timedOut && !m_waiting.empty())
        keep(m_readingChangeCount, m_waiting.front().limits, result.oversizedTypes, result.item);
    if (!m_waiting.empty()) {
        const Waiting answered = std::move(m_waiting.front());
        m_waiting.pop_front();
        answered.done(std::move(result));
    }
    startNextRead();
}

} // namespace vl::platform
