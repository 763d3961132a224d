// The GIO application catalogue against real desktop files. GLib reads XDG_DATA_HOME and
// XDG_DATA_DIRS once per process, so the catalogue runs in a child process of this binary whose
// environment points at temporary application folders.
#include "platform/applications/linux/gio_application_catalog.h"

#include "common/test_support.h"
#include "support/log.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

using vl::platform::ApplicationCatalog;
using vl::platform::ApplicationEntry;
using vl::platform::GioApplicationCatalog;

namespace {

const char* const kChildVariable = "VL_GIO_APPLICATIONS_CHILD";

void writeEntry(const QString& folder, const QString& fileName, const QString& body)
{
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(fileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\n");
    file.write(body.toUtf8());
}

std::optional<ApplicationEntry> find(const QList<ApplicationEntry>& entries, const QString& id)
{
    for (const auto& entry : entries) {
        if (entry.desktopId == id)
            return entry;
    }
    return std::nullopt;
}

TEST(GioApplicationCatalogTest, RunsAgainstTemporaryApplicationFolders)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString userApplications = scratch.filePath(QStringLiteral("data-home/applications"));
    const QString systemApplications = scratch.filePath(QStringLiteral("data-dirs/applications"));
    const QString marker = scratch.filePath(QStringLiteral("launched marker"));
    writeEntry(userApplications, QStringLiteral("org.example.Calculator.desktop"),
               QStringLiteral("Name=Calculator\nName[de]=Rechner\nKeywords=math;sum;\nKeywords[de]=Mathe;Summe;\n"
                              "Icon=accessories-calculator\nExec=touch \"%1\"\n")
                   .arg(marker));
    writeEntry(systemApplications, QStringLiteral("org.example.Hidden.desktop"),
               QStringLiteral("Name=Helper\nNoDisplay=true\nExec=touch \"%1.hidden\"\n").arg(marker));
    writeEntry(systemApplications, QStringLiteral("org.example.Other.desktop"),
               QStringLiteral("Name=Other Desktop Tool\nOnlyShowIn=KDE;\nExec=true\n"));
    writeEntry(systemApplications, QStringLiteral("vellumet.desktop"), QStringLiteral("Name=Vellumet\nExec=true\n"));
    writeEntry(systemApplications, QStringLiteral("org.example.Viewer.desktop"),
               QStringLiteral("Name=Viewer\nIcon=/usr/share/pixmaps/viewer.png\nExec=true\n"));
    // A name of two megabytes: no entry a person wrote, and each copy of it would cost memory.
    writeEntry(systemApplications, QStringLiteral("org.example.Huge.desktop"),
               QStringLiteral("Name=") + QString(2 << 20, u'A') + QStringLiteral("\nExec=true\n"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), scratch.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), scratch.filePath(QStringLiteral("data-home")));
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), scratch.filePath(QStringLiteral("data-dirs")));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=GioApplicationCatalogChild.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// The child's part: only runs in the child process started above.
TEST(GioApplicationCatalogChild, ListsLaunchesAndFollowsChanges)
{
    const QString scratch = qEnvironmentVariable(kChildVariable);
    if (scratch.isEmpty())
        GTEST_SKIP() << "runs in the child process of RunsAgainstTemporaryApplicationFolders";

    vl::support::ScopedLogCapture log;
    GioApplicationCatalog catalog(QStringLiteral("vellumet.desktop"));
    const QList<ApplicationEntry> entries = catalog.applications();
    const QStringList lines = log.messages(QStringLiteral("applications"));
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("application entry skipped reason=too-large id=org.example.Huge.desktop size=")))
        << lines.at(0).toStdString();
    QStringList ids;
    for (const auto& entry : entries)
        ids.append(entry.desktopId);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("org.example.Calculator.desktop"), QStringLiteral("org.example.Viewer.desktop")}));

    const auto calculator = find(entries, QStringLiteral("org.example.Calculator.desktop"));
    ASSERT_TRUE(calculator);
    EXPECT_EQ(calculator->name, QStringLiteral("Rechner"));
    EXPECT_EQ(calculator->keywords, (QStringList{QStringLiteral("Mathe"), QStringLiteral("Summe")}));
    EXPECT_EQ(calculator->iconName, QStringLiteral("accessories-calculator"));
    EXPECT_EQ(calculator->filePath, scratch + QStringLiteral("/data-home/applications/org.example.Calculator.desktop"));
    const auto viewer = find(entries, QStringLiteral("org.example.Viewer.desktop"));
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->iconName, QStringLiteral("/usr/share/pixmaps/viewer.png"));

    // Launching runs the entry's command; an entry a launcher hides is not launched.
    EXPECT_TRUE(catalog.launch(QStringLiteral("org.example.Calculator.desktop")));
    EXPECT_TRUE(vl::test::waitUntil([&] { return QFile::exists(scratch + QStringLiteral("/launched marker")); }));
    EXPECT_FALSE(catalog.launch(QStringLiteral("org.example.Hidden.desktop")));
    EXPECT_FALSE(catalog.launch(QStringLiteral("vellumet.desktop")));

    // A new entry in the user's application folder arrives through GIO's monitor.
    QSignalSpy changes(&catalog, &ApplicationCatalog::applicationsChanged);
    writeEntry(scratch + QStringLiteral("/data-home/applications"), QStringLiteral("org.example.Notes.desktop"),
               QStringLiteral("Name=Notes\nExec=true\n"));
    EXPECT_TRUE(vl::test::waitUntil(
        [&] { return find(catalog.applications(), QStringLiteral("org.example.Notes.desktop")).has_value(); },
        std::chrono::milliseconds(15000)));
    EXPECT_GE(changes.size(), 1);
    EXPECT_FALSE(QFile::exists(scratch + QStringLiteral("/launched marker.hidden")));
}

// The browsers: what declares it opens https addresses, by its bundle-identifier form.
TEST(GioApplicationCatalogTest, HandlersOfAContentTypeAreNamedByTheirDesktopIds)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString applications = scratch.filePath(QStringLiteral("data-dirs/applications"));
    writeEntry(applications, QStringLiteral("org.example.Browser.desktop"),
               QStringLiteral("Name=Browser\nExec=true %u\nMimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n"));
    writeEntry(applications, QStringLiteral("chromium.desktop"),
               QStringLiteral("Name=Chromium\nExec=true %U\nMimeType=x-scheme-handler/https;\n"));
    writeEntry(applications, QStringLiteral("org.example.Editor.desktop"),
               QStringLiteral("Name=Editor\nExec=true %f\nMimeType=text/plain;\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), scratch.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), scratch.filePath(QStringLiteral("data-home")));
    // The MIME database (shared-mime-info) stays reachable: GIO resolves content types through it.
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), scratch.filePath(QStringLiteral("data-dirs")) + QStringLiteral(":/usr/share"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=GioApplicationHandlersChild.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

TEST(GioApplicationHandlersChild, ListsTheHttpsHandlers)
{
    if (qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP() << "runs in the child process of HandlersOfAContentTypeAreNamedByTheirDesktopIds";
    // The machine's own browsers may be listed too.
    const QSet<QString> browsers = GioApplicationCatalog::handlerIds(QStringLiteral("x-scheme-handler/https"));
    EXPECT_TRUE(browsers.contains(QStringLiteral("org.example.Browser"))) << browsers.values().join(u' ').toStdString();
    EXPECT_TRUE(browsers.contains(QStringLiteral("chromium")));
    EXPECT_FALSE(browsers.contains(QStringLiteral("org.example.Editor")));
    EXPECT_EQ(GioApplicationCatalog::handlerIds(QStringLiteral("x-scheme-handler/gopher")), QSet<QString>{});
}

} // namespace
