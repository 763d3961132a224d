#pragma once

// Turns a crash record's return addresses into functions, source files and lines at the next
// start, with libdw over the maps the crashed process left. Debug information is looked up by
// build id on this computer only, never from a debuginfod server. A module whose file changed
// since the crash (another inode) keeps its bare addresses. Slow: call it off the main thread.
#include "maintenance/crash_capture.h"
#include "maintenance/crash_event.h"

#include <QString>

#include <vector>

namespace vl::maintenance {

struct SymbolizedCrash {
    CrashStackTrace stacktrace;            // outermost first
    std::vector<CrashDebugImage> images;   // the modules the frames lie in
};

class CrashSymbolizer {
public:
    // `sourceRoot`: file names below it are given relative to it.
    static SymbolizedCrash symbolize(const std::vector<std::uint64_t>& addresses, const QString& mapsPath,
                                     const QString& sourceRoot);
    // The source root this build was compiled from.
    static QString buildSourceRoot();
};

} // namespace vl::maintenance
