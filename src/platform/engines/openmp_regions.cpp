#include "platform/engines/openmp_regions.h"

#include <dlfcn.h>

namespace vl::platform {

namespace {

// The sections of the parallel-sections region this thread is running.
struct OpenMpSections {
    unsigned next = 1;
    unsigned count = 0;
};
thread_local OpenMpSections openMpSections;

} // namespace

void runOpenMpRegionsOnTheCallingThread()
{
    // Looked up at run time: OpenMP comes with the libraries only in builds that use it.
    static const bool done = [] {
        using SetLevels = void (*)(int);
        if (auto setLevels = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")))
            setLevels(0);
        return true;
    }();
    (void)done;
}

} // namespace vl::platform

// Each region runs as a team of one: the calling thread alone, with the thread number 0 and the
// team size 1 that the runtime reports outside a region.
extern "C" {

__attribute__((visibility("default"))) void GOMP_parallel(void (*region)(void*), void* data, unsigned /*threads*/,
                                                          unsigned /*flags*/)
{
    region(data);
}

__attribute__((visibility("default"))) void GOMP_parallel_sections(void (*region)(void*), void* data,
                                                                   unsigned /*threads*/, unsigned count,
                                                                   unsigned /*flags*/)
{
    // A region opened inside one of the sections has sections of its own.
    const vl::platform::OpenMpSections outer = vl::platform::openMpSections;
    vl::platform::openMpSections = {1, count};
    region(data);
    vl::platform::openMpSections = outer;
}

// The next section for the team's one thread to run, numbered from 1; 0 once all have run.
__attribute__((visibility("default"))) unsigned GOMP_sections_next()
{
    vl::platform::OpenMpSections& sections = vl::platform::openMpSections;
    return sections.next <= sections.count ? sections.next++ : 0;
}

// Sections inside a region: the same, started by the region itself.
__attribute__((visibility("default"))) unsigned GOMP_sections_start(unsigned count)
{
    vl::platform::openMpSections = {1, count};
    return GOMP_sections_next();
}

// A team of one has nobody to wait for at the end of the sections.
__attribute__((visibility("default"))) void GOMP_sections_end() {}
__attribute__((visibility("default"))) void GOMP_sections_end_nowait() {}

} // extern "C"
