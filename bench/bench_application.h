#pragma once

// The one Qt application of a benchmark program, on the offscreen platform, made on first use.
// It is never destroyed: the benchmark library runs its own exit after main returns, and a Qt
// application torn down among the other static objects at that point crashes the process.
#include <QApplication>

namespace vl::bench {

// The build's engine modules, unless the caller named a folder of its own.
inline void useBuildEngines()
{
    if (qEnvironmentVariableIsEmpty("VL_ENGINES_DIR"))
        qputenv("VL_ENGINES_DIR", VL_ENGINES_DIR);
}

inline QApplication& benchApplication()
{
    static int argc = 1;
    static char name[] = "vellumet-bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        useBuildEngines();
        return new QApplication(argc, argv);
    }();
    return *app;
}

} // namespace vl::bench
