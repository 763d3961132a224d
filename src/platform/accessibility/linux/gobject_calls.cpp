#include "platform/accessibility/linux/atspi_library.h"

#include "platform/accessibility/linux/gobject_calls.h"

#include <glib-object.h>

namespace vl::platform::atspi {

gpointer objectRef(gpointer object)
{
    return g_object_ref(object);
}

void objectUnref(gpointer object)
{
    g_object_unref(object);
}

void eventFree(AtspiEvent* event)
{
    g_boxed_free(atspiLibrary().atspi_event_get_type(), event);
}

} // namespace vl::platform::atspi
