#pragma once

// The engines' libraries that use OpenMP (tesseract in the vision engine; libsoxr under libav and
// libb2 under Qt too) run each parallel region on the thread that enters it, as a team of one.
// The program reads several regions of a picture at once on its own thread pool instead, and
// OpenMP's spinning workers then fought each other and everything else (on a busy machine a line
// took seconds instead of a fraction of one).
//
// The program defines the OpenMP runtime's entry points for a parallel region itself (GCC's ABI,
// openmp_regions.cpp): the dynamic linker binds a library's call to the first definition in the
// process, and the program's own come before the runtime's. The runtime limited to one thread
// runs a region the same way, but it starts and ends a team for it and wakes the team's barrier
// through a system call each time; tesseract opens a region for every step of every line it reads
// (some 350,000 for a screen of text), and those calls were a sixth of the reading.
namespace vl::platform {

// Where the runtime's own entry points are still reached (a library loaded in a way that binds
// them first), it is told to run every region on the calling thread. Call it before any library
// opens a region: the process entry does, and the vision engine before each reading. It also
// links this code, and so the program's entry points, into the program.
void runOpenMpRegionsOnTheCallingThread();

} // namespace vl::platform
