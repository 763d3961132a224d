#pragma once

// The three GObject calls the AT-SPI backend needs: reference counting of libatspi's objects and
// freeing its events. Kept behind one small header so the backend's sources need not include the
// GObject headers themselves.
#include <glib.h>

typedef struct _AtspiEvent AtspiEvent;

namespace vl::platform::atspi {

gpointer objectRef(gpointer object);
void objectUnref(gpointer object);
void eventFree(AtspiEvent* event);

} // namespace vl::platform::atspi
