#include "platform/files/linux/inotify_folder_events.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace vl::platform {

InotifyFolderEvents::InotifyFolderEvents(QObject* parent)
    : FolderEvents(parent)
{
    m_descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_descriptor >= 0) {
        m_notifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &InotifyFolderEvents::readEvents);
    }
}

InotifyFolderEvents::~InotifyFolderEvents()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

QStringList InotifyFolderEvents::watch(const QStringList& folders)
{
    for (auto it = m_watches.cbegin(); it != m_watches.cend(); ++it)
        ::inotify_rm_watch(m_descriptor, it.key());
    m_watches.clear();
    QStringList failed;
    for (const QString& folder : folders) {
        const int watch = m_descriptor < 0 ? -1
                                           : ::inotify_add_watch(m_descriptor, QFile::encodeName(folder).constData(),
                                                                 IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR);
        if (watch < 0)
            failed << folder;
        else
            m_watches.insert(watch, folder);
    }
    return failed;
}

void InotifyFolderEvents::readEvents()
{
    alignas(struct inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = ::read(m_descriptor, buffer, sizeof buffer);
        if (length <= 0)
            return;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
            offset += ssize_t(sizeof(struct inotify_event) + event->len);
            const auto folder = m_watches.constFind(event->wd);
            if (folder == m_watches.cend() || event->len == 0 || (event->mask & IN_ISDIR))
                continue;
            Q_EMIT named(*folder, QFile::decodeName(event->name));
        }
    }
}

} // namespace vl::platform
