// What GIO's opener decides for real files: a folder opens, a desktop entry or an executable
// (by its mode or its type) is only revealed, a document opens with its default application;
// a missing path is neither opened nor revealed.
// GIO first: GLib's headers must not meet Qt's keyword macros.
#include <gio/gio.h>

#include "platform/opening/linux/gio_file_opener.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

using vl::platform::FileOpenAction;
using vl::platform::GioFileOpener;

namespace {

TEST(GioFileOpenerTest, DecidesByKindAndNeverRunsPrograms)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const auto write = [&](const QString& name, const QByteArray& content, QFile::Permissions extra = {}) {
        QFile file(home.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        if (extra)
            file.setPermissions(file.permissions() | extra);
        return file.fileName();
    };
    struct Case {
        QString path;
        std::optional<FileOpenAction> expected;
    };
    const Case cases[] = {
        {home.path(), FileOpenAction::openFolder},
        {write(QStringLiteral("notes.txt"), "plain words\n"), FileOpenAction::openWithDefault},
        {write(QStringLiteral("tool.desktop"), "[Desktop Entry]\nType=Application\nExec=true\n"), FileOpenAction::reveal},
        {write(QStringLiteral("run-me.txt"), "echo hi\n", QFile::ExeOwner), FileOpenAction::reveal},
        {write(QStringLiteral("script.sh"), "#!/bin/sh\necho hi\n"), FileOpenAction::reveal},
        {home.filePath(QStringLiteral("missing.txt")), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GioFileOpener::actionFor(c.path), c.expected) << c.path.toStdString();

    GioFileOpener opener;
    EXPECT_FALSE(opener.open(home.filePath(QStringLiteral("missing.txt"))));
    EXPECT_FALSE(opener.reveal(home.filePath(QStringLiteral("missing.txt"))));
}

const char* const kRevealChildVariable = "VL_REVEAL_CHILD";

// Revealing talks to the session bus; GLib keeps one session-bus connection per process, so the
// stand-in file manager and its private bus live in a child process of this binary.
TEST(GioFileOpenerTest, RevealsThroughTheFileManagerOnTheSessionBus)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kRevealChildVariable), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=GioFileOpenerRevealChild.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

struct StandInFileManager {
    QStringList shown;
    guint registration = 0;
};

const char* const kFileManagerInterface = R"(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)";

void showItems(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer data)
{
    auto* manager = static_cast<StandInFileManager*>(data);
    if (g_strcmp0(method, "ShowItems") == 0) {
        GVariantIter* uris = nullptr;
        const gchar* startup = nullptr;
        g_variant_get(parameters, "(as&s)", &uris, &startup);
        const gchar* uri = nullptr;
        while (g_variant_iter_next(uris, "&s", &uri))
            manager->shown.append(QString::fromUtf8(uri));
        g_variant_iter_free(uris);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

TEST(GioFileOpenerRevealChild, ShowsTheItemOrFallsBackToTheFolder)
{
    if (!qEnvironmentVariableIsSet(kRevealChildVariable))
        GTEST_SKIP() << "runs in the child process of RevealsThroughTheFileManagerOnTheSessionBus";
    // Application folders of its own, empty: no application is registered for folders.
    QTemporaryDir applications;
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
        qputenv(variable, QFile::encodeName(applications.path()));
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(connection, nullptr);

    QTemporaryDir home;
    QFile file(home.filePath(QStringLiteral("Quarterly report.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // No file manager on the bus and no application for folders: nothing can show it, and the
    // reveal says so at once.
    GioFileOpener opener;
    std::optional<bool> settled;
    opener.setRevealSettled([&](bool shown) { settled = shown; });
    EXPECT_FALSE(opener.reveal(file.fileName()));
    EXPECT_FALSE(settled.has_value());

    // With the stand-in on the bus the item is shown, by its file address.
    StandInFileManager manager;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFileManagerInterface, nullptr);
    const GDBusInterfaceVTable table{&showItems, nullptr, nullptr, {}};
    manager.registration = g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                                                             node->interfaces[0], &table, &manager, nullptr, nullptr);
    ASSERT_NE(manager.registration, 0u);
    GVariant* owned = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", GioFileOpener::fileManagerService, 4u), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
    g_variant_unref(owned);

    settled.reset();
    EXPECT_TRUE(opener.reveal(file.fileName()));
    ASSERT_TRUE(vl::test::waitUntil([&] { return settled.has_value(); }, std::chrono::milliseconds(15000)));
    EXPECT_TRUE(*settled);
    EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(file.fileName()).toString(QUrl::FullyEncoded)});

    g_dbus_connection_unregister_object(connection, manager.registration);
    g_dbus_node_info_unref(node);
    g_object_unref(connection);
    g_test_dbus_down(bus);
    g_object_unref(bus);
}

} // namespace
