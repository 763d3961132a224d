#pragma once

// The three GObject calls the AT-SPI backend needs (reference counting of libatspi's objects and
// freeing its events). libatspi's pkg-config file lists GObject only as a private requirement, so
// the build does not link it directly; it is always loaded with libatspi, and these are resolved
// from the running process once, on first use.
#include <glib.h>

typedef struct _AtspiEvent AtspiEvent;

namespace vl::platform::atspi {

gpointer objectRef(gpointer object);
void objectUnref(gpointer object);
void eventFree(AtspiEvent* event);

} // namespace vl::platform::atspi
