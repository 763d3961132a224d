#include <atspi/atspi.h>

#include "platform/accessibility/linux/gobject_calls.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace vl::platform::atspi {

namespace {

struct Calls {
    gpointer (*ref)(gpointer) = nullptr;
    void (*unref)(gpointer) = nullptr;
    void (*boxedFree)(GType, gpointer) = nullptr;
};

template <class F>
F resolve(const char* name)
{
    void* symbol = dlsym(RTLD_DEFAULT, name);
    if (!symbol) {
        // libatspi cannot work without GObject; this is a broken installation.
        std::fprintf(stderr, "vellumet: %s is missing from the process\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(symbol);
}

const Calls& calls()
{
    static const Calls resolved = [] {
        Calls c;
        c.ref = resolve<gpointer (*)(gpointer)>("g_object_ref");
        c.unref = resolve<void (*)(gpointer)>("g_object_unref");
        c.boxedFree = resolve<void (*)(GType, gpointer)>("g_boxed_free");
        return c;
    }();
    return resolved;
}

} // namespace

gpointer objectRef(gpointer object)
{
    return calls().ref(object);
}

void objectUnref(gpointer object)
{
    calls().unref(object);
}

void eventFree(AtspiEvent* event)
{
    calls().boxedFree(atspi_event_get_type(), event);
}

} // namespace vl::platform::atspi
