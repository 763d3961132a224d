// A process that installs the crash capture and then crashes the way its first argument says:
// "thread-null" (a null write on a second thread, while a third one faults too), "main-null" (a
// null write on the main thread) or "exception" (an uncaught exception whose text names a file
// in the home folder) or "trap-then-fault" (a breakpoint trap on the main thread, then a null
// write on a second thread). The second argument is the folder for the crash record and maps.
#include "maintenance/crash_capture.h"

#include <QString>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<bool> go{false};

[[gnu::noinline]] void writeThroughNull(volatile int* target)
{
    *target = 42;
}

[[gnu::noinline]] void crashOnThisThread()
{
    vl::maintenance::CrashCapture::prepareThread();
    while (!go)
        std::this_thread::yield();
    writeThroughNull(nullptr);
}

[[gnu::noinline]] void openSecretFile(const char* home)
{
    throw std::runtime_error(std::string("cannot open ") + home + "/Documents/secret.txt");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[2]);
    vl::maintenance::CrashCapture::install(folder + QStringLiteral("/crash.record"), folder + QStringLiteral("/crash.maps"));
    if (std::strcmp(argv[1], "thread-null") == 0) {
        std::thread first(crashOnThisThread);
        std::thread second(crashOnThisThread);
        go = true;
        first.join();
        second.join();
    } else if (std::strcmp(argv[1], "main-null") == 0) {
        writeThroughNull(nullptr);
    } else if (std::strcmp(argv[1], "trap-then-fault") == 0) {
        std::thread faulting(crashOnThisThread);
        asm volatile("int3");
        go = true;
        faulting.join();
    } else if (std::strcmp(argv[1], "exception") == 0) {
        const char* home = getenv("HOME");
        openSecretFile(home ? home : "/root");
    }
    return 0;
}
