// The program's OpenMP entry points: a region runs once, on the calling thread, and takes its
// sections in order, also inside another region's section.
#include "platform/engines/openmp_regions.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <thread>
#include <vector>

extern "C" {
void GOMP_parallel(void (*region)(void*), void* data, unsigned threads, unsigned flags);
void GOMP_parallel_sections(void (*region)(void*), void* data, unsigned threads, unsigned count, unsigned flags);
unsigned GOMP_sections_next();
unsigned GOMP_sections_start(unsigned count);
void GOMP_sections_end_nowait();
}

namespace {

// What a parallel region saw: the thread it ran on and the sections it was given, in order.
struct OpenMpRegionTrace {
    bool nests = true;
    std::vector<std::thread::id> threads;
    std::vector<unsigned> sections;
};

// A parallel-sections region as GCC compiles one: take sections until there are none left; its
// second section opens a region of two sections of its own (which opens none).
void tracedSections(void* data)
{
    auto* trace = static_cast<OpenMpRegionTrace*>(data);
    trace->threads.push_back(std::this_thread::get_id());
    for (unsigned section = GOMP_sections_next(); section != 0; section = GOMP_sections_next()) {
        trace->sections.push_back(section);
        if (section == 2 && trace->nests) {
            OpenMpRegionTrace inner;
            inner.nests = false;
            GOMP_parallel_sections(tracedSections, &inner, 4, 2, 0);
            for (const unsigned innerSection : inner.sections)
                trace->sections.push_back(100 + innerSection);
        }
    }
    GOMP_sections_end_nowait();
}

TEST(OpenMpRegionsTest, ParallelRegionsRunOnceOnTheCallingThread)
{
    vl::platform::runOpenMpRegionsOnTheCallingThread();
    // The program's own definitions are the ones the dynamic linker gives the libraries (Qt's
    // libraries load the runtime at start).
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "GOMP_parallel"), reinterpret_cast<void*>(&GOMP_parallel));
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "GOMP_parallel_sections"), reinterpret_cast<void*>(&GOMP_parallel_sections));

    OpenMpRegionTrace parallel;
    GOMP_parallel([](void* data) { static_cast<OpenMpRegionTrace*>(data)->threads.push_back(std::this_thread::get_id()); },
                  &parallel, 4, 0);
    EXPECT_EQ(parallel.threads, std::vector<std::thread::id>{std::this_thread::get_id()});

    const struct {
        unsigned count;
        std::vector<unsigned> sections;
    } cases[] = {
        {0, {}},
        {1, {1}},
        {3, {1, 2, 101, 102, 3}},
    };
    for (const auto& sectionCase : cases) {
        OpenMpRegionTrace trace;
        GOMP_parallel_sections(tracedSections, &trace, 4, sectionCase.count, 0);
        EXPECT_EQ(trace.threads, std::vector<std::thread::id>{std::this_thread::get_id()}) << sectionCase.count;
        EXPECT_EQ(trace.sections, sectionCase.sections) << sectionCase.count;
    }
    // Outside a region there is nothing to take; sections that a region starts itself come in order.
    EXPECT_EQ(GOMP_sections_next(), 0u);
    std::vector<unsigned> started;
    GOMP_parallel(
        [](void* data) {
            auto* sections = static_cast<std::vector<unsigned>*>(data);
            for (unsigned section = GOMP_sections_start(2); section != 0; section = GOMP_sections_next())
                sections->push_back(section);
        },
        &started, 4, 0);
    EXPECT_EQ(started, (std::vector<unsigned>{1, 2}));
}

} // namespace
