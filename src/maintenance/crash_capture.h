#pragma once

// Crash capture inside the crashing process. A handler on an alternate signal stack catches
// SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and SIGTRAP and, with nothing but open, read and write,
// writes a small record (signal, thread, up to 64 return addresses from glibc's backtrace, kept
// from the interrupted instruction on) and a copy of /proc/self/maps to paths fixed at install;
// then it re-raises with the default action. A terminate handler adds the type and what() of an
// uncaught exception first. The record is read, symbolised and sent at the next start.
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vl::maintenance {

struct CrashRecord {
    int signal = 0;
    std::int64_t threadId = 0;
    bool onMainThread = false;
    std::vector<std::uint64_t> addresses; // innermost first; the first is the faulting instruction
    QString exceptionType; // uncaught exception, when one ended the process
    QString exceptionWhat;
    double timestamp = 0;

    static constexpr int maximumAddresses = 64;
    static constexpr int maximumWhat = 1024;

    // None when the file is missing, short or not a record.
    static std::optional<CrashRecord> read(const QString& path);
};

class CrashCapture {
public:
    // Installs the handlers for this process; `recordPath` and `mapsPath` are created 0600 when a
    // crash happens. Gives the alternate signal stack to the calling (main) thread. Not under
    // sanitizers. Idempotent.
    static void install(const QString& recordPath, const QString& mapsPath);
    // Restores the previous handlers (reports switched off); records are no longer written.
    static void uninstall();
    static bool isInstalled();
    // Gives the calling thread its own alternate signal stack (threads the application starts).
    static void prepareThread();
};

} // namespace vl::maintenance
