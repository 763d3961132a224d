// GIO first: GLib's headers must not meet Qt's keyword macros.
#include <gio/gio.h>

#include "platform/opening/linux/gio_file_opener.h"

#include "support/log.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace vl::platform {

namespace {

const support::Log& fileOpeningLog()
{
    static const support::Log instance(QStringLiteral("file-opening"));
    return instance;
}

QByteArray uriOf(const QString& path)
{
    const QByteArray local = QFile::encodeName(path);
    gchar* uri = g_filename_to_uri(local.constData(), nullptr, nullptr);
    QByteArray result(uri ? uri : "");
    g_free(uri);
    return result;
}

bool isDesktopEntryType(const QString& contentType)
{
    return contentType == QLatin1String("application/x-desktop");
}

bool isExecutableType(const QString& contentType)
{
    static const QStringList types{QStringLiteral("application/x-executable"),
                                   QStringLiteral("application/x-pie-executable"),
                                   QStringLiteral("application/x-sharedlib"),
                                   QStringLiteral("application/x-shellscript"),
                                   QStringLiteral("application/vnd.appimage")};
    return types.contains(contentType);
}

QString contentTypeOf(const QString& path)
{
    const QByteArray local = QFile::encodeName(path);
    GFile* file = g_file_new_for_path(local.constData());
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE,
                                        nullptr, nullptr);
    QString type;
    if (info) {
        if (const char* value = g_file_info_get_content_type(info))
            type = QString::fromUtf8(value);
        g_object_unref(info);
    }
    g_object_unref(file);
    return type;
}

bool openWithDefaultApplication(const QString& path)
{
    const QString type = contentTypeOf(path);
    if (type.isEmpty())
        return false;
    const QByteArray typeBytes = type.toUtf8();
    GAppInfo* application = g_app_info_get_default_for_type(typeBytes.constData(), FALSE);
    if (!application) {
        fileOpeningLog().info(QStringLiteral("file-open no-application type=%1").arg(type));
        return false;
    }
    const QByteArray local = QFile::encodeName(path);
    GFile* file = g_file_new_for_path(local.constData());
    GList files{file, nullptr, nullptr};
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch(application, &files, nullptr, &error);
    if (!launched) {
        fileOpeningLog().error(QStringLiteral("file-open failed error=%1").arg(error ? QString::fromUtf8(error->message) : QString()));
        g_clear_error(&error);
    }
    g_object_unref(file);
    g_object_unref(application);
    return launched;
}

struct RevealCall {
    QString path;
    std::function<void(bool)> settled;
};

void revealFinished(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* call = static_cast<RevealCall*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    const bool shown = reply != nullptr;
    if (reply)
        g_variant_unref(reply);
    if (!shown) {
        fileOpeningLog().info(QStringLiteral("file-reveal fallback error=%1")
                       .arg(error ? QString::fromUtf8(error->message) : QString()));
        g_clear_error(&error);
        openFolderWithDefault(QFileInfo(call->path).absolutePath());
    }
    if (call->settled)
        call->settled(shown);
    delete call;
}

// Whether anything can show a folder: an application registered for folders, or a file manager
// on the session bus (running, or started on demand). Without either a reveal shows nothing, and
// the caller is told so at once instead of only the log learning it later.
bool somethingShowsFolders(GDBusConnection* bus)
{
    if (GAppInfo* application = g_app_info_get_default_for_type("inode/directory", FALSE)) {
        g_object_unref(application);
        return true;
    }
    bool found = false;
    if (GVariant* owner = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner",
                                                      g_variant_new("(s)", GioFileOpener::fileManagerService),
                                                      G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr)) {
        gboolean has = FALSE;
        g_variant_get(owner, "(b)", &has);
        found = has;
        g_variant_unref(owner);
    }
    if (found)
        return true;
    if (GVariant* names = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "ListActivatableNames", nullptr,
                                                      G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr)) {
        GVariantIter* iterator = nullptr;
        g_variant_get(names, "(as)", &iterator);
        const gchar* name = nullptr;
        while (!found && g_variant_iter_loop(iterator, "&s", &name))
            found = g_strcmp0(name, GioFileOpener::fileManagerService) == 0;
        g_variant_iter_free(iterator);
        g_variant_unref(names);
    }
    return found;
}

} // namespace

bool openFolderWithDefault(const QString& path)
{
    if (!QFileInfo(path).isDir())
        return false;
    GError* error = nullptr;
    const QByteArray uri = uriOf(path);
    const gboolean launched = g_app_info_launch_default_for_uri(uri.constData(), nullptr, &error);
    if (!launched) {
        fileOpeningLog().error(QStringLiteral("folder-open failed error=%1").arg(error ? QString::fromUtf8(error->message) : QString()));
        g_clear_error(&error);
    }
    return launched;
}

std::optional<FileOpenAction> GioFileOpener::actionFor(const QString& path)
{
    struct stat info {};
    const QByteArray local = QFile::encodeName(path);
    if (::stat(local.constData(), &info) != 0)
        return std::nullopt;
    const bool isFolder = S_ISDIR(info.st_mode);
    const QString type = isFolder ? QString() : contentTypeOf(path);
    const bool isDesktopEntry = path.endsWith(QLatin1String(".desktop")) || isDesktopEntryType(type);
    const bool isExecutable = (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 || isExecutableType(type);
    return fileOpenAction(isFolder, isDesktopEntry, isExecutable);
}

bool GioFileOpener::open(const QString& path)
{
    const auto action = actionFor(path);
    if (!action)
        return false;
    switch (*action) {
    case FileOpenAction::openFolder:
        return openFolderWithDefault(path);
    case FileOpenAction::reveal:
        return reveal(path);
    case FileOpenAction::openWithDefault:
        return openWithDefaultApplication(path);
    }
    return false;
}

bool GioFileOpener::reveal(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        const bool opened = openFolderWithDefault(QFileInfo(path).absolutePath());
        if (m_settled)
            m_settled(false);
        return opened;
    }
    if (!somethingShowsFolders(bus)) {
        fileOpeningLog().info(QStringLiteral("file-reveal no-file-manager"));
        g_object_unref(bus);
        return false;
    }
    const QByteArray uri = uriOf(path);
    const char* uris[] = {uri.constData(), nullptr};
    GVariant* parameters = g_variant_new("(^ass)", uris, "");
    g_dbus_connection_call(bus, fileManagerService, "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                           "ShowItems", parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &revealFinished,
                           new RevealCall{path, m_settled});
    g_object_unref(bus);
    return true;
}

} // namespace vl::platform
