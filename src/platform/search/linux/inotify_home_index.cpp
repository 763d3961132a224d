#include "platform/search/linux/inotify_home_index.h"

#include "platform/search/linux/home_tree_reader.h"
#include "support/log.h"

#include <QFile>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <unordered_map>

namespace vl::platform {

namespace {

const support::Log& fileIndexLog()
{
    static const support::Log instance(QStringLiteral("file-index"));
    return instance;
}

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR
                                     | IN_DONT_FOLLOW;

} // namespace

class InotifyHomeIndex::Worker final : public QObject {
public:
    Worker(InotifyHomeIndex* front, QString homePath, std::shared_ptr<std::atomic<quint64>> generation,
           std::shared_ptr<std::atomic<std::size_t>> entryCount)
        : m_front(front)
        , m_table(std::move(homePath))
        , m_generation(std::move(generation))
        , m_entryCount(std::move(entryCount))
    {
    }

    ~Worker() override
    {
        delete m_notifier;
        if (m_inotify >= 0)
            ::close(m_inotify);
    }

    void build()
    {
        openInotify();
        readEverything();
        m_ready = true;
        // The front outlives the worker (its destructor deletes the worker first), and a call
        // queued to it is dropped if it is destroyed before the call runs.
        InotifyHomeIndex* front = m_front;
        QMetaObject::invokeMethod(
            m_front,
            [front] {
                front->m_ready = true;
                Q_EMIT front->ready();
            },
            Qt::QueuedConnection);
        runCurrent();
    }

    void setCurrent(std::optional<QString> text, quint64 generation)
    {
        m_current = std::move(text);
        m_currentGeneration = generation;
        if (m_ready)
            runCurrent();
    }

private:
    void openInotify()
    {
        m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotify < 0) {
            fileIndexLog().error(QStringLiteral("file-index-inotify failed errno=%1").arg(errno));
            return;
        }
        m_notifier = new QSocketNotifier(m_inotify, QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
    }

    void readEverything()
    {
        for (const auto& [wd, id] : m_watchedFolders)
            ::inotify_rm_watch(m_inotify, wd);
        m_watchedFolders.clear();
        m_watchOf.clear();
        HomeTreeReader::readAll(m_table, [this](FileNameTable::EntryId id, const std::string& path) { watch(id, path); });
        seal();
        m_entryCount->store(m_table.size());
    }

    // Lays the table out in answer order (a search then stops at its last answer instead of
    // reading every name) and maps the watched folders to their new ids.
    void seal()
    {
        const std::vector<FileNameTable::EntryId> renumbered = m_table.seal();
        m_watchOf.clear();
        for (auto it = m_watchedFolders.begin(); it != m_watchedFolders.end();) {
            const FileNameTable::EntryId id = it->second < renumbered.size() ? renumbered[it->second] : FileNameTable::none;
            if (id == FileNameTable::none) {
                ::inotify_rm_watch(m_inotify, it->first);
                it = m_watchedFolders.erase(it);
                continue;
            }
            it->second = id;
            m_watchOf[id] = it->first;
            ++it;
        }
    }

    void watch(FileNameTable::EntryId id, const std::string& path)
    {
        if (m_inotify < 0)
            return;
        const int wd = ::inotify_add_watch(m_inotify, path.c_str(), kWatchMask);
        if (wd < 0) {
            if (!m_loggedWatchFailure) {
                m_loggedWatchFailure = true;
                fileIndexLog().error(QStringLiteral("file-index-watch failed errno=%1").arg(errno));
            }
            return;
        }
        m_watchedFolders[wd] = id;
        m_watchOf[id] = wd;
    }

    void unwatch(FileNameTable::EntryId id)
    {
        const auto found = m_watchOf.find(id);
        if (found == m_watchOf.end())
            return;
        ::inotify_rm_watch(m_inotify, found->second);
        m_watchedFolders.erase(found->second);
        m_watchOf.erase(found);
    }

    void readEvents()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        bool changed = false;
        bool overflow = false;
        for (;;) {
            const ssize_t length = ::read(m_inotify, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (char* cursor = buffer; cursor < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(cursor);
                cursor += sizeof(inotify_event) + event->len;
                if (event->mask & IN_Q_OVERFLOW) {
                    overflow = true;
                    continue;
                }
                changed |= apply(*event);
            }
        }
        if (overflow) {
            // Events were lost: read the tree again.
            readEverything();
            changed = true;
        } else if (changed && m_table.sealIsDue()) {
            seal();
        }
        m_entryCount->store(m_table.size());
        if (changed)
            runCurrent();
    }

    bool apply(const inotify_event& event)
    {
        const auto folder = m_watchedFolders.find(event.wd);
        if (folder == m_watchedFolders.end())
            return false;
        const FileNameTable::EntryId parent = folder->second;
        if (event.mask & IN_IGNORED) {
            m_watchOf.erase(parent);
            m_watchedFolders.erase(folder);
            return false;
        }
        if (event.len == 0)
            return false;
        const std::string_view name(event.name);
        if (HomeTreeReader::isHidden(name) || !m_table.isAlive(parent))
            return false;
        const bool isFolder = (event.mask & IN_ISDIR) != 0;
        const FileNameTable::EntryId existing = m_table.child(parent, name);
        if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
            if (existing != FileNameTable::none) {
                if (m_table.isFolder(existing) == isFolder)
                    return false;
                m_table.remove(existing, [this](FileNameTable::EntryId id) { unwatch(id); });
            }
            const FileNameTable::EntryId added = m_table.add(parent, name, isFolder);
            if (isFolder) {
                const QByteArray path = QFile::encodeName(m_table.path(added));
                HomeTreeReader::read(m_table, added, std::string(path.constData(), std::size_t(path.size())),
                                     [this](FileNameTable::EntryId id, const std::string& p) { watch(id, p); });
            }
            return true;
        }
        if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
            if (existing == FileNameTable::none)
                return false;
            m_table.remove(existing, [this](FileNameTable::EntryId id) { unwatch(id); });
            return true;
        }
        return false;
    }

    void runCurrent()
    {
        if (!m_current)
            return;
        const quint64 generation = m_currentGeneration;
        const auto stale = [this, generation] { return m_generation->load() != generation; };
        if (stale())
            return;
        std::vector<FileSearchResult> results = m_table.search(*m_current, FileSearching::resultLimit, stale);
        if (stale())
            return;
        InotifyHomeIndex* front = m_front;
        QMetaObject::invokeMethod(
            m_front,
            [front, generation, text = *m_current, results = std::move(results)] {
                front->deliver(generation, text, results);
            },
            Qt::QueuedConnection);
    }

    InotifyHomeIndex* m_front;
    FileNameTable m_table;
    std::shared_ptr<std::atomic<quint64>> m_generation;
    std::shared_ptr<std::atomic<std::size_t>> m_entryCount;
    int m_inotify = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::unordered_map<int, FileNameTable::EntryId> m_watchedFolders;
    std::unordered_map<FileNameTable::EntryId, int> m_watchOf;
    std::optional<QString> m_current;
    quint64 m_currentGeneration = 0;
    bool m_ready = false;
    bool m_loggedWatchFailure = false;
};

InotifyHomeIndex::InotifyHomeIndex(QString homePath, QObject* parent)
    : FileSearching(parent)
    , m_homePath(std::move(homePath))
    , m_generation(std::make_shared<std::atomic<quint64>>(0))
    , m_entryCount(std::make_shared<std::atomic<std::size_t>>(0))
{
    while (m_homePath.size() > 1 && m_homePath.endsWith(QLatin1Char('/')))
        m_homePath.chop(1);
    m_thread.setObjectName(QStringLiteral("file-index"));
}

InotifyHomeIndex::~InotifyHomeIndex()
{
    ++*m_generation; // a search in progress stops at its next check
    if (m_thread.isRunning()) {
        Worker* worker = m_worker;
        QMetaObject::invokeMethod(worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    } else {
        delete m_worker;
    }
}

void InotifyHomeIndex::start()
{
    if (m_started)
        return;
    m_started = true;
    m_worker = new Worker(this, m_homePath, m_generation, m_entryCount);
    m_worker->moveToThread(&m_thread);
    m_thread.start(QThread::LowPriority);
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->build(); }, Qt::QueuedConnection);
}

void InotifyHomeIndex::search(const QString& text)
{
    const quint64 generation = ++*m_generation;
    if (!m_worker)
        start();
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, text, generation] { worker->setCurrent(text, generation); },
                              Qt::QueuedConnection);
}

void InotifyHomeIndex::cancel()
{
    const quint64 generation = ++*m_generation;
    if (!m_worker)
        return;
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, generation] { worker->setCurrent(std::nullopt, generation); },
                              Qt::QueuedConnection);
}

void InotifyHomeIndex::deliver(quint64 generation, const QString& text, const std::vector<FileSearchResult>& results)
{
    if (generation != m_generation->load())
        return;
    Q_EMIT resultsReady(text, results);
}

} // namespace vl::platform
