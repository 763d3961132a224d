// The GIO and GObject functions the program calls (desktop entries and default applications,
// opening files, the desktop's motion setting, the accessibility bus), defined here as forwarders
// that open libgio on their first call. The program names neither library, so a start maps
// neither of them nor what GIO pulls in (GModule, libmount, libblkid, libselinux, libffi): seven
// libraries and some 2,000 symbol look-ups of the loader, which only a start that uses one of
// these services pays, when it first does. GLib itself stays linked (Qt's event loop runs on it).
//
// The forwarders are hidden: only this program's own calls reach them, and the libraries that GIO
// or GObject serve (libatspi, libsecret, GIO's modules) bind to the real functions. A new GIO or
// GObject call needs its forwarder here; a missing one shows as an undefined symbol when the
// program links.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib-object.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

// libgio-2.0 and, through it, libgobject-2.0: opened once, whichever thread calls first.
void* gioLibraryHandle()
{
    static void* const handle = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    return handle;
}

template <class Function>
Function gioLibraryFunction(const char* name)
{
    void* const handle = gioLibraryHandle();
    void* const symbol = handle ? ::dlsym(handle, name) : nullptr;
    if (!symbol) {
        // GIO is part of every desktop this program runs on; without it nothing can go on.
        std::fprintf(stderr, "vellumet: cannot use %s from libgio-2.0.so.0: %s\n", name,
                     handle ? "not found" : ::dlerror());
        std::abort();
    }
    return reinterpret_cast<Function>(symbol);
}

} // namespace

#define VL_GIO_FORWARD(result, name, parameters, arguments)                                                  \
    extern "C" __attribute__((visibility("hidden"))) result name parameters                                 \
    {                                                                                                        \
        static const auto function = gioLibraryFunction<decltype(&name)>(#name);                           \
        return function arguments;                                                                           \
    }

// GObject
VL_GIO_FORWARD(void, g_boxed_free, (GType type, gpointer boxed), (type, boxed))
// GLib's headers make g_object_ref a macro that keeps the argument's type: the parentheses name
// the function.
extern "C" __attribute__((visibility("hidden"))) gpointer(g_object_ref)(gpointer object)
{
    static const auto function = gioLibraryFunction<decltype(&(g_object_ref))>("g_object_ref");
    return function(object);
}
VL_GIO_FORWARD(void, g_object_unref, (gpointer object), (object))
VL_GIO_FORWARD(void, g_object_weak_ref, (GObject * object, GWeakNotify notify, gpointer data), (object, notify, data))
VL_GIO_FORWARD(gulong, g_signal_connect_data,
               (gpointer instance, const gchar* signal, GCallback handler, gpointer data, GClosureNotify destroy,
                GConnectFlags flags),
               (instance, signal, handler, data, destroy, flags))
VL_GIO_FORWARD(void, g_signal_handler_disconnect, (gpointer instance, gulong handler), (instance, handler))
VL_GIO_FORWARD(GTypeInstance*, g_type_check_instance_cast, (GTypeInstance * instance, GType type), (instance, type))
VL_GIO_FORWARD(gboolean, g_type_check_instance_is_a, (GTypeInstance * instance, GType type), (instance, type))

// Applications and desktop entries
VL_GIO_FORWARD(GList*, g_app_info_get_all, (void), ())
VL_GIO_FORWARD(GAppInfo*, g_app_info_get_default_for_type, (const char* type, gboolean mustSupportUris),
               (type, mustSupportUris))
VL_GIO_FORWARD(GIcon*, g_app_info_get_icon, (GAppInfo * info), (info))
VL_GIO_FORWARD(const char*, g_app_info_get_id, (GAppInfo * info), (info))
VL_GIO_FORWARD(const char*, g_app_info_get_name, (GAppInfo * info), (info))
VL_GIO_FORWARD(const char**, g_app_info_get_supported_types, (GAppInfo * info), (info))
VL_GIO_FORWARD(GType, g_app_info_get_type, (void), ())
VL_GIO_FORWARD(gboolean, g_app_info_launch,
               (GAppInfo * info, GList* files, GAppLaunchContext* context, GError** error),
               (info, files, context, error))
VL_GIO_FORWARD(gboolean, g_app_info_launch_default_for_uri,
               (const char* uri, GAppLaunchContext* context, GError** error), (uri, context, error))
VL_GIO_FORWARD(GAppInfoMonitor*, g_app_info_monitor_get, (void), ())
VL_GIO_FORWARD(gboolean, g_app_info_should_show, (GAppInfo * info), (info))
VL_GIO_FORWARD(GAppLaunchContext*, g_app_launch_context_new, (void), ())
VL_GIO_FORWARD(GDesktopAppInfo*, g_desktop_app_info_new, (const char* id), (id))
VL_GIO_FORWARD(const char*, g_desktop_app_info_get_filename, (GDesktopAppInfo * info), (info))
VL_GIO_FORWARD(const char* const*, g_desktop_app_info_get_keywords, (GDesktopAppInfo * info), (info))
VL_GIO_FORWARD(GType, g_desktop_app_info_get_type, (void), ())

// Files and icons
VL_GIO_FORWARD(char*, g_file_get_path, (GFile * file), (file))
VL_GIO_FORWARD(GFile*, g_file_icon_get_file, (GFileIcon * icon), (icon))
VL_GIO_FORWARD(GType, g_file_icon_get_type, (void), ())
VL_GIO_FORWARD(const char*, g_file_info_get_content_type, (GFileInfo * info), (info))
VL_GIO_FORWARD(const char*, g_file_info_get_display_name, (GFileInfo * info), (info))
VL_GIO_FORWARD(GFile*, g_file_new_for_path, (const char* path), (path))
VL_GIO_FORWARD(GFileInfo*, g_file_query_info,
               (GFile * file, const char* attributes, GFileQueryInfoFlags flags, GCancellable* cancellable,
                GError** error),
               (file, attributes, flags, cancellable, error))
VL_GIO_FORWARD(GQuark, g_io_error_quark, (void), ())
VL_GIO_FORWARD(const gchar* const*, g_themed_icon_get_names, (GThemedIcon * icon), (icon))
VL_GIO_FORWARD(GType, g_themed_icon_get_type, (void), ())

// Settings
VL_GIO_FORWARD(gboolean, g_settings_get_boolean, (GSettings * settings, const gchar* key), (settings, key))
VL_GIO_FORWARD(GSettings*, g_settings_new, (const gchar* schema), (schema))
VL_GIO_FORWARD(gboolean, g_settings_schema_has_key, (GSettingsSchema * schema, const gchar* name), (schema, name))
VL_GIO_FORWARD(GSettingsSchemaSource*, g_settings_schema_source_get_default, (void), ())
VL_GIO_FORWARD(GSettingsSchema*, g_settings_schema_source_lookup,
               (GSettingsSchemaSource * source, const gchar* schema, gboolean recursive), (source, schema, recursive))
VL_GIO_FORWARD(void, g_settings_schema_unref, (GSettingsSchema * schema), (schema))

// D-Bus
VL_GIO_FORWARD(GDBusConnection*, g_bus_get_sync, (GBusType type, GCancellable* cancellable, GError** error),
               (type, cancellable, error))
VL_GIO_FORWARD(gchar*, g_dbus_address_get_for_bus_sync, (GBusType type, GCancellable* cancellable, GError** error),
               (type, cancellable, error))
VL_GIO_FORWARD(void, g_dbus_connection_call,
               (GDBusConnection * connection, const gchar* busName, const gchar* objectPath,
                const gchar* interfaceName, const gchar* methodName, GVariant* parameters,
                const GVariantType* replyType, GDBusCallFlags flags, gint timeout, GCancellable* cancellable,
                GAsyncReadyCallback callback, gpointer data),
               (connection, busName, objectPath, interfaceName, methodName, parameters, replyType, flags, timeout,
                cancellable, callback, data))
VL_GIO_FORWARD(GVariant*, g_dbus_connection_call_finish,
               (GDBusConnection * connection, GAsyncResult* result, GError** error), (connection, result, error))
VL_GIO_FORWARD(GVariant*, g_dbus_connection_call_sync,
               (GDBusConnection * connection, const gchar* busName, const gchar* objectPath,
                const gchar* interfaceName, const gchar* methodName, GVariant* parameters,
                const GVariantType* replyType, GDBusCallFlags flags, gint timeout, GCancellable* cancellable,
                GError** error),
               (connection, busName, objectPath, interfaceName, methodName, parameters, replyType, flags, timeout,
                cancellable, error))
VL_GIO_FORWARD(gboolean, g_dbus_connection_close_sync,
               (GDBusConnection * connection, GCancellable* cancellable, GError** error),
               (connection, cancellable, error))
VL_GIO_FORWARD(GType, g_dbus_connection_get_type, (void), ())
VL_GIO_FORWARD(GDBusConnection*, g_dbus_connection_new_for_address_sync,
               (const gchar* address, GDBusConnectionFlags flags, GDBusAuthObserver* observer,
                GCancellable* cancellable, GError** error),
               (address, flags, observer, cancellable, error))
VL_GIO_FORWARD(guint, g_dbus_connection_signal_subscribe,
               (GDBusConnection * connection, const gchar* sender, const gchar* interfaceName, const gchar* member,
                const gchar* objectPath, const gchar* arg0, GDBusSignalFlags flags, GDBusSignalCallback callback,
                gpointer data, GDestroyNotify destroy),
               (connection, sender, interfaceName, member, objectPath, arg0, flags, callback, data, destroy))
VL_GIO_FORWARD(void, g_dbus_connection_signal_unsubscribe, (GDBusConnection * connection, guint subscription),
               (connection, subscription))
VL_GIO_FORWARD(GQuark, g_dbus_error_quark, (void), ())

#undef VL_GIO_FORWARD
