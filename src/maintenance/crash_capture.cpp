#include "maintenance/crash_capture.h"

#include <QDateTime>
#include <QFile>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <ucontext.h>
#include <unistd.h>

namespace vl::maintenance {

namespace {

constexpr std::uint32_t recordMagic = 0x564c4352; // "VLCR"
constexpr std::uint32_t recordFormat = 1;
constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr size_t altStackSize = 64 * 1024;

struct RecordHeader {
    std::uint32_t magic;
    std::uint32_t format;
    std::int32_t signal;
    std::int32_t onMainThread;
    std::int64_t threadId;
    std::int64_t seconds;
    std::int64_t microseconds;
    std::uint32_t addressCount;
    std::uint32_t typeLength;
    std::uint32_t whatLength;
    std::uint32_t reserved;
};

// Everything the handler touches is fixed before it can run.
char g_recordPath[4096];
char g_mapsPath[4096];
pid_t g_mainThread = 0;
std::atomic<bool> g_installed{false};
std::atomic<int> g_handling{0};
std::atomic<pid_t> g_handlingThread{0};
struct sigaction g_previous[std::size(crashSignals)];
std::terminate_handler g_previousTerminate = nullptr;
char g_exceptionType[256];
std::atomic<std::uint32_t> g_exceptionTypeLength{0};
char g_exceptionWhat[CrashRecord::maximumWhat];
std::atomic<std::uint32_t> g_exceptionWhatLength{0};

void writeAll(int fd, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written <= 0)
            return;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
}

void copyMaps()
{
    const int in = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    const int out = ::open(g_mapsPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out >= 0) {
        char buffer[4096];
        ssize_t count = 0;
        while ((count = ::read(in, buffer, sizeof buffer)) > 0)
            writeAll(out, buffer, static_cast<size_t>(count));
        ::close(out);
    }
    ::close(in);
}

void crashHandler(int signal, siginfo_t* info, void* context)
{
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    if (g_handling.fetch_add(1) != 0) {
        // Another thread is writing its record and ends the process when it is done; a fault
        // inside this handler itself ends the process at once.
        while (g_handlingThread.load() != self)
            sleep(1);
    } else if (g_installed.load()) {
        g_handlingThread = self;
        void* frames[CrashRecord::maximumAddresses + 16];
        int count = backtrace(frames, static_cast<int>(std::size(frames)));
        // Keep the frames from the interrupted instruction on: what lies before it is this
        // handler and the signal trampoline.
        const auto pc = reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
        int first = -1;
        for (int i = 0; i < count; ++i) {
            if (frames[i] == pc) {
                first = i;
                break;
            }
        }
        std::uint64_t addresses[CrashRecord::maximumAddresses];
        std::uint32_t kept = 0;
        if (first < 0) {
            // The unwinder did not cross to the interrupted code: the PC alone is certain.
            addresses[kept++] = reinterpret_cast<std::uint64_t>(pc);
            first = count;
        }
        for (int i = first; i < count && kept < CrashRecord::maximumAddresses; ++i)
            addresses[kept++] = reinterpret_cast<std::uint64_t>(frames[i]);
        timeval now{};
        gettimeofday(&now, nullptr);
        RecordHeader header{recordMagic, recordFormat, signal, self == g_mainThread ? 1 : 0, self,
                            now.tv_sec, now.tv_usec, kept, g_exceptionTypeLength.load(),
                            g_exceptionWhatLength.load(), 0};
        const int fd = ::open(g_recordPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            copyMaps(); // the maps first: a record without its maps is never read
            writeAll(fd, &header, sizeof header);
            writeAll(fd, addresses, kept * sizeof(std::uint64_t));
            writeAll(fd, g_exceptionType, header.typeLength);
            writeAll(fd, g_exceptionWhat, header.whatLength);
            ::close(fd);
        }
    }
    // Default action, raised again: the process ends as it would have without us. A fault the
    // hardware raised comes back when the handler returns; anything else (a trap, which resumes
    // after its instruction, or a signal sent by a process) is raised again here, so that nothing
    // runs on with the handler's state taken. Should the process still go on, it is released.
    struct sigaction defaults{};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    sigaction(signal, &defaults, nullptr);
    const bool refaults = info != nullptr && info->si_code > 0 && signal != SIGABRT && signal != SIGTRAP;
    if (!refaults) {
        raise(signal);
        g_handlingThread = 0;
        g_handling = 0;
    }
}

void terminateHandler()
{
    if (const std::type_info* type = abi::__cxa_current_exception_type()) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        const char* name = status == 0 && demangled ? demangled : type->name();
        const size_t length = std::min(std::strlen(name), sizeof g_exceptionType);
        std::memcpy(g_exceptionType, name, length);
        g_exceptionTypeLength = static_cast<std::uint32_t>(length);
        std::free(demangled);
        try {
            throw;
        } catch (const std::exception& exception) {
            const char* what = exception.what();
            const size_t whatLength = std::min(std::strlen(what), sizeof g_exceptionWhat);
            std::memcpy(g_exceptionWhat, what, whatLength);
            g_exceptionWhatLength = static_cast<std::uint32_t>(whatLength);
        } catch (...) {
        }
    }
    std::abort();
}

bool copyPath(char* into, size_t size, const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.size() + 1 > static_cast<qsizetype>(size))
        return false;
    std::memcpy(into, encoded.constData(), static_cast<size_t>(encoded.size()) + 1);
    return true;
}

} // namespace

void CrashCapture::prepareThread()
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= altStackSize)
        return;
    stack_t stack{};
    stack.ss_sp = std::malloc(altStackSize); // lives as long as the thread may crash
    stack.ss_size = altStackSize;
    stack.ss_flags = 0;
    if (stack.ss_sp)
        sigaltstack(&stack, nullptr);
}

void CrashCapture::install(const QString& recordPath, const QString& mapsPath)
{
    if (g_installed.load())
        return;
    if (!copyPath(g_recordPath, sizeof g_recordPath, recordPath) || !copyPath(g_mapsPath, sizeof g_mapsPath, mapsPath))
        return;
    g_mainThread = static_cast<pid_t>(syscall(SYS_gettid));
    // backtrace() loads its unwinder on first use, which must not happen inside the handler.
    void* warm[4];
    backtrace(warm, 4);
    prepareThread();
    for (size_t i = 0; i < std::size(crashSignals); ++i) {
        struct sigaction action{};
        action.sa_sigaction = crashHandler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigaction(crashSignals[i], &action, &g_previous[i]);
    }
    g_previousTerminate = std::set_terminate(terminateHandler);
    g_installed = true;
}

void CrashCapture::uninstall()
{
    if (!g_installed.exchange(false))
        return;
    for (size_t i = 0; i < std::size(crashSignals); ++i)
        sigaction(crashSignals[i], &g_previous[i], nullptr);
    std::set_terminate(g_previousTerminate);
}

bool CrashCapture::isInstalled()
{
    return g_installed.load();
}

std::optional<CrashRecord> CrashRecord::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return std::nullopt;
    const QByteArray data = file.readAll();
    RecordHeader header{};
    if (data.size() < static_cast<qsizetype>(sizeof header))
        return std::nullopt;
    std::memcpy(&header, data.constData(), sizeof header);
    if (header.magic != recordMagic || header.format != recordFormat || header.addressCount > maximumAddresses
        || header.typeLength > 256 || header.whatLength > maximumWhat)
        return std::nullopt;
    const qsizetype expected = static_cast<qsizetype>(sizeof header + header.addressCount * sizeof(std::uint64_t)
                                                      + header.typeLength + header.whatLength);
    if (data.size() != expected)
        return std::nullopt;
    CrashRecord record;
    record.signal = header.signal;
    record.threadId = header.threadId;
    record.onMainThread = header.onMainThread != 0;
    record.timestamp = static_cast<double>(header.seconds) + static_cast<double>(header.microseconds) / 1e6;
    const char* cursor = data.constData() + sizeof header;
    record.addresses.resize(header.addressCount);
    std::memcpy(record.addresses.data(), cursor, header.addressCount * sizeof(std::uint64_t));
    cursor += header.addressCount * sizeof(std::uint64_t);
    record.exceptionType = QString::fromUtf8(cursor, header.typeLength);
    cursor += header.typeLength;
    record.exceptionWhat = QString::fromUtf8(cursor, header.whatLength);
    return record;
}

} // namespace vl::maintenance
