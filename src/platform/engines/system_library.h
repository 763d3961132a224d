#pragma once

// A system library that only a rarely taken path needs (unpacking an update, naming a crash's
// frames, the sync cipher, the keyring, ...) is opened by its soname the first time that path
// runs, not linked: a start then maps none of it nor what it pulls in. The caller keeps a struct
// of the functions it calls, typed from the library's own header, and fills it once:
//
//   struct SodiumFunctions {
//       decltype(&sodium_init) init = nullptr;
//       bool resolve(const SystemLibrary& library) { return library.resolve(init, "sodium_init"); }
//   };
//   const SodiumFunctions* sodium = SystemLibrary::functions<SodiumFunctions>("libsodium.so.23");
//
// `functions` is null when the library cannot be opened or lacks one of the functions (logged
// once); the caller then fails the way it fails on an unreadable input. Thread-safe: the library
// is opened once, whichever thread asks first, and stays open for the life of the process.
#include <utility>

namespace vl::platform {

class SystemLibrary {
public:
    // Opens the library (RTLD_NOW | RTLD_LOCAL); `isOpen` says whether it was found.
    explicit SystemLibrary(const char* soname);
    bool isOpen() const { return m_handle != nullptr; }

    // Sets `function` to the library's function of that name; false (logged) when it has none.
    template <class Function>
    bool resolve(Function*& function, const char* name) const
    {
        function = reinterpret_cast<Function*>(symbol(name));
        return function != nullptr;
    }

    // The functions of `Functions` from the library, resolved on the first call.
    template <class Functions>
    static const Functions* functions(const char* soname)
    {
        static const Functions* const loaded = [soname]() -> const Functions* {
            const SystemLibrary library(soname);
            if (!library.isOpen())
                return nullptr;
            auto* resolved = new Functions;
            if (resolved->resolve(library))
                return resolved;
            delete resolved;
            return nullptr;
        }();
        return loaded;
    }

    // Whether the library of that soname is mapped in this process now (it is never opened by
    // asking), for tests and the start's own checks.
    static bool isMapped(const char* soname);

private:
    void* symbol(const char* name) const;

    const char* m_soname;
    void* m_handle = nullptr;
};

} // namespace vl::platform
