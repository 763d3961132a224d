// The "current" link of the per-user installation is never missing, not even for an instant: a
// launch at any moment finds a whole version. The folder's own change events show it: "current"
// is only ever replaced by a rename onto it, never deleted and made again.
#include "maintenance/user_installation.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

namespace vl::test {
namespace {

struct LinkEvent {
    quint32 mask = 0;
    QString name;
};

// Change events of one folder (its entries created, deleted or renamed), read after the fact.
class FolderEvents {
public:
    explicit FolderEvents(const QString& folder)
    {
        m_descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_descriptor >= 0)
            m_watch = inotify_add_watch(m_descriptor, QFile::encodeName(folder).constData(),
                                        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
    }
    ~FolderEvents()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    bool isWatching() const { return m_watch >= 0; }
    QList<LinkEvent> take()
    {
        QList<LinkEvent> events;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t length = ::read(m_descriptor, buffer, sizeof buffer);
            if (length <= 0)
                return events;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                events.append({event->mask, event->len ? QString::fromLocal8Bit(event->name) : QString()});
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_descriptor = -1;
    int m_watch = -1;
};

void stageLinkSwapRelease(maintenance::UserInstallation& installation, const QString& version)
{
    const auto partial = installation.preparePartial(version);
    ASSERT_TRUE(partial);
    QFile executable(*partial + QStringLiteral("/vellumet"));
    ASSERT_TRUE(executable.open(QIODevice::WriteOnly));
    executable.write(version.toUtf8());
}

TEST(InstallationLinkSwapTest, CurrentIsOnlyEverReplacedByARenameOntoIt)
{
    QTemporaryDir home;
    maintenance::UserInstallation installation(home.path());
    const QString versions[] = {QStringLiteral("0.1.0"), QStringLiteral("0.2.0"), QStringLiteral("0.3.0")};
    for (const QString& version : versions) {
        SCOPED_TRACE(version.toStdString());
        stageLinkSwapRelease(installation, version);
        FolderEvents events(installation.root());
        ASSERT_TRUE(events.isWatching());
        ASSERT_TRUE(installation.activate(version));
        installation.confirmReady(version);
        EXPECT_EQ(installation.currentVersion(), version);
        bool renamedOnto = false;
        for (const LinkEvent& event : events.take()) {
            if (event.name != QLatin1String("current"))
                continue;
            EXPECT_FALSE(event.mask & (IN_DELETE | IN_MOVED_FROM)) << "current was missing for a moment";
            EXPECT_FALSE(event.mask & IN_CREATE) << "current was made in place, not renamed onto";
            renamedOnto = renamedOnto || (event.mask & IN_MOVED_TO);
        }
        EXPECT_TRUE(renamedOnto);
    }
}

} // namespace
} // namespace vl::test
