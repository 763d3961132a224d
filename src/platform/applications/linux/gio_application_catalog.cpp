// GIO first: GLib's headers must not meet Qt's keyword macros.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "platform/applications/linux/gio_application_catalog.h"

#include "support/log.h"

#include <QFileInfo>

#include <algorithm>

namespace vl::platform {

namespace {

const support::Log& applicationCatalogLog()
{
    static const support::Log instance(QStringLiteral("applications"));
    return instance;
}

QString text(const char* value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// A desktop entry is a few kilobytes; one far beyond that (a name of many megabytes) would cost
// memory in every copy the search keeps of its name and keywords, and is no entry a person wrote.
constexpr qint64 kLargestDesktopEntry = qint64(1) << 20;

QString iconName(GIcon* icon)
{
    if (!icon)
        return {};
    if (G_IS_THEMED_ICON(icon)) {
        const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        return names && names[0] ? QString::fromUtf8(names[0]) : QString();
    }
    if (G_IS_FILE_ICON(icon)) {
        gchar* path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
        const QString result = text(path);
        g_free(path);
        return result;
    }
    return {};
}

} // namespace

GioApplicationCatalog::GioApplicationCatalog(QString ownDesktopId, QObject* parent)
    : ApplicationCatalog(parent)
    , m_ownDesktopId(std::move(ownDesktopId))
{
    // The entries are read when first asked for (Quick Search asks once its panel is made or a
    // little after launch), not while the program starts: reading every desktop entry, and GIO's
    // module cache with it, is the catalog's whole cost, and GIO itself is opened with it. The
    // monitor is taken with that first reading: GIO watches the application folders from then
    // on, so no change goes unseen.
}

GioApplicationCatalog::~GioApplicationCatalog()
{
    if (m_monitor) {
        g_signal_handler_disconnect(m_monitor, m_handler);
        g_object_unref(m_monitor);
    }
}

void GioApplicationCatalog::monitorChanged(void*, void* self)
{
    auto* catalog = static_cast<GioApplicationCatalog*>(self);
    catalog->reload();
    Q_EMIT catalog->applicationsChanged();
}

const QList<ApplicationEntry>& GioApplicationCatalog::entries() const
{
    if (!m_loaded)
        reload();
    return m_entries;
}

void GioApplicationCatalog::reload() const
{
    if (!m_monitor) {
        // The monitor reports on the main context of the thread that took it: Qt's main loop here.
        GAppInfoMonitor* monitor = g_app_info_monitor_get();
        m_monitor = monitor;
        m_handler = g_signal_connect(monitor, "changed", G_CALLBACK(&GioApplicationCatalog::monitorChanged),
                                     const_cast<GioApplicationCatalog*>(this));
    }
    QList<ApplicationEntry> entries;
    GList* all = g_app_info_get_all();
    for (GList* item = all; item; item = item->next) {
        auto* info = G_APP_INFO(item->data);
        if (!G_IS_DESKTOP_APP_INFO(info) || !g_app_info_should_show(info))
            continue;
        ApplicationEntry entry;
        entry.desktopId = text(g_app_info_get_id(info));
        if (entry.desktopId.isEmpty() || entry.desktopId == m_ownDesktopId)
            continue;
        entry.filePath = text(g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info)));
        if (const qint64 size = QFileInfo(entry.filePath).size(); size > kLargestDesktopEntry) {
            applicationCatalogLog().error(QStringLiteral("application entry skipped reason=too-large id=%1 size=%2")
                                              .arg(entry.desktopId)
                                              .arg(size));
            continue;
        }
        entry.name = text(g_app_info_get_name(info));
        if (const char* const* keywords = g_desktop_app_info_get_keywords(G_DESKTOP_APP_INFO(info))) {
            for (const char* const* keyword = keywords; *keyword; ++keyword)
                entry.keywords.append(QString::fromUtf8(*keyword));
        }
        entry.iconName = iconName(g_app_info_get_icon(info));
        entries.append(std::move(entry));
    }
    g_list_free_full(all, g_object_unref);
    sortApplicationEntries(entries);
    m_entries = std::move(entries);
    m_loaded = true;
}

QList<ApplicationEntry> GioApplicationCatalog::applications() const
{
    return entries();
}

bool GioApplicationCatalog::launch(const QString& desktopId)
{
    // Only what the launcher lists: never an entry hidden from launchers, never this program.
    const QList<ApplicationEntry>& listedEntries = entries();
    const bool listed = std::any_of(listedEntries.begin(), listedEntries.end(),
                                    [&](const ApplicationEntry& entry) { return entry.desktopId == desktopId; });
    if (!listed)
        return false;
    const QByteArray id = desktopId.toUtf8();
    GDesktopAppInfo* info = g_desktop_app_info_new(id.constData());
    if (!info)
        return false;
    GError* error = nullptr;
    GAppLaunchContext* context = g_app_launch_context_new();
    const gboolean launched = g_app_info_launch(G_APP_INFO(info), nullptr, context, &error);
    if (!launched) {
        applicationCatalogLog().error(QStringLiteral("application-launch failed id=%1 error=%2")
                        .arg(desktopId, error ? QString::fromUtf8(error->message) : QString()));
        g_clear_error(&error);
    }
    g_object_unref(context);
    g_object_unref(info);
    return launched;
}

QSet<QString> GioApplicationCatalog::handlerIds(const QString& contentType)
{
    // Each entry's own MimeType list: GIO's type index comes from mimeinfo.cache, which a machine
    // without desktop-file-utils never writes.
    QSet<QString> ids;
    const QByteArray type = contentType.toUtf8();
    GList* all = g_app_info_get_all();
    for (GList* item = all; item; item = item->next) {
        auto* info = static_cast<GAppInfo*>(item->data);
        const char** types = g_app_info_get_supported_types(info);
        bool handles = false;
        for (int i = 0; types && types[i] && !handles; ++i)
            handles = type == types[i];
        if (!handles)
            continue;
        QString id = QString::fromUtf8(g_app_info_get_id(info));
        if (id.endsWith(QLatin1String(".desktop")))
            id.chop(8);
        if (!id.isEmpty())
            ids.insert(id);
    }
    g_list_free_full(all, g_object_unref);
    return ids;
}

} // namespace vl::platform
