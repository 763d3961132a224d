#pragma once

// The heavy engines (speech recognition, text in images, speech synthesis, language
// identification, audio and media through Qt Multimedia and libav) live in shared modules beside
// the executable, opened the first time something uses them, so that a start maps none of their
// libraries. A module is "<folder>/<name>.so" with one C entry point, `vl_engine_<name>`, that
// returns the module's table: a struct of factory functions declared in the area's header beside
// its interfaces (`SpeechEngine` in platform/speech/speech_engine.h, ...), with a `moduleName`.
// The program and its modules are built together, so the table is plain C++.
//
// The folder is $VL_ENGINES_DIR when set, else "engines" beside the executable (the build tree
// and an installed bundle alike). A module that cannot be found or opened is logged once, and the
// callers go on without the engine (each area says how).
//
// Thread-safe: one module is opened once, whichever thread asks first.
#include <QString>

namespace vl::platform {

class EngineModules {
public:
    // The module's table, opening the module on first use; null when it cannot be opened.
    template <class Table>
    static const Table* get()
    {
        return static_cast<const Table*>(table(Table::moduleName));
    }
    static const void* table(const char* name);

    // Whether the module has been opened in this process, for tests.
    static bool isOpen(const char* name);
    static QString folder();
    // The path of a module: "<folder>/<name>.so".
    static QString pathOf(const char* name);
};

} // namespace vl::platform
