// A returning user with Quick Search alone, on a session bus of the test's own where the
// accessibility bus and the keyring can be started on demand: the start asks for neither (a
// capability that is off starts no service), no engine module is opened, and few shared libraries
// are mapped (most of them Qt and what it needs), GIO and GObject not among them.
#include "app/x11/desktop_test.h"
#include "core/capability.h"
#include "foundation/preference_migrations.h"
#include "platform/user_defaults.h"
#include "support/enum_names.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QList>
#include <QSet>
#include <QProcess>

namespace vl::test {
namespace {

class QuickSearchAloneX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(startBus());
        // Every capability is known to this user, so none is turned on as new at the start: Quick
        // Search is truly alone (keyword expansion would rightly watch for password fields).
        writeSettings({QStringLiteral("quickSearch")}, [](platform::UserDefaults& defaults) {
            QStringList known;
            for (const core::Capability capability : support::allCases<core::Capability>())
                known.append(core::toString(capability));
            defaults.set(foundation::PreferencesMigrations::knownCapabilitiesKey, known);
        });
    }

    // Whether a name has an owner on the test's session bus (asking does not start it).
    bool busNameHasOwner(const QString& name)
    {
        QProcess send;
        send.setProcessEnvironment(environment);
        send.start(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.DBus"),
                    QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                    QStringLiteral("string:") + name});
        EXPECT_TRUE(send.waitForFinished(kTimeoutMs));
        const QByteArray reply = send.readAllStandardOutput();
        EXPECT_TRUE(reply.contains("boolean")) << reply.toStdString() << send.readAllStandardError().toStdString();
        return reply.contains("boolean true");
    }
};

TEST_F(QuickSearchAloneX11Test, TheStartStartsNoAccessibilityOrKeyringServiceAndOpensNoEngine)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    for (const char* service : {"org.a11y.Bus", "org.freedesktop.secrets"})
        EXPECT_FALSE(busNameHasOwner(QString::fromLatin1(service))) << service << " was started";
    QFile maps(QStringLiteral("/proc/%1/maps").arg(application.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("/engines/"));
    // The libraries are the mapped files whose name has ".so" (as bench/start_time.sh counts them).
    QSet<QByteArray> libraries;
    for (const QByteArray& line : mapped.split('\n')) {
        const qsizetype path = line.indexOf('/');
        if (path >= 0 && line.mid(line.lastIndexOf('/')).contains(".so"))
            libraries.insert(line.mid(path));
    }
    EXPECT_LE(libraries.size(), 90) << QList<QByteArray>(libraries.begin(), libraries.end()).join(' ').toStdString();
    // GIO and GObject open with the first desktop entry, file or setting read through them.
    for (const QByteArray& library : libraries) {
        EXPECT_FALSE(library.contains("/libgio-2.0.so") || library.contains("/libgobject-2.0.so"))
            << library.toStdString() << " is mapped at the start";
    }
}

} // namespace
} // namespace vl::test
