#include "front/instance_hand_over.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vl::front {

namespace {

long long monotonicMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Milliseconds left until `deadline` (monotonic), never below zero.
long long remainingMs(long long deadline) { return std::max(0LL, deadline - monotonicMs()); }

void setHandOverTimeouts(int fd, long long remaining)
{
    const long long ms = std::max(remaining, 1LL);
    timeval timeout {};
    timeout.tv_sec = time_t(ms / 1000);
    timeout.tv_usec = suseconds_t((ms % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

std::string decimal(long long value) { return std::to_string(value); }

bool isTrimmedSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::optional<std::string> workingFolder()
{
    std::string buffer(PATH_MAX, '\0');
    if (!::getcwd(buffer.data(), buffer.size()))
        return std::nullopt;
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

void writeError(const char* text) { (void)!::write(STDERR_FILENO, text, std::strlen(text)); }

// The program's log lines, in its form ("<subsystem>[<category>] <level>: <text>").
void logToStandardError(bool error, const std::string& line)
{
    const std::string text = std::string("app.vellumet[application] ") + (error ? "error: " : "notice: ") + line + '\n';
    (void)!::write(STDERR_FILENO, text.data(), text.size());
}

} // namespace

int handOverDeadlineMs()
{
    const std::string given = environmentValue("VL_HAND_OVER_DEADLINE_MS");
    char* end = nullptr;
    errno = 0;
    const long value = given.empty() ? 0 : std::strtol(given.c_str(), &end, 10);
    if (given.empty() || errno != 0 || *end != '\0' || value <= 0 || value > INT_MAX)
        return defaultHandOverDeadlineMs;
    return int(value);
}

std::string socketNamedIn(int lockFd)
{
    char buffer[4096];
    const ssize_t count = ::pread(lockFd, buffer, sizeof buffer, 0);
    if (count <= 0 || size_t(count) >= sizeof buffer)
        return {};
    std::string_view named(buffer, size_t(count));
    while (!named.empty() && isTrimmedSpace(named.front()))
        named.remove_prefix(1);
    while (!named.empty() && isTrimmedSpace(named.back()))
        named.remove_suffix(1);
    if (named.empty() || named.front() != '/')
        return {};
    return std::string(named);
}

HandOverResult handOver(const std::string& socketPath, std::string_view message, int timeoutMs, const HandOverLog& log,
                        pid_t* peerProcess)
{
    const long long deadline = monotonicMs() + timeoutMs;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path
        || socketPath.find('\0') != std::string::npos) {
        log(true, "instance hand-over failed stage=address");
        return HandOverResult::failed;
    }
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
    int fd = -1;
    for (;;) {
        struct stat status {};
        if (::lstat(address.sun_path, &status) == 0) {
            if (!S_ISSOCK(status.st_mode) || status.st_uid != ::getuid()) {
                // Not this user's instance: the files to open must not reach it.
                log(true, "instance hand-over refused stage=socket-owner uid=" + decimal(status.st_uid));
                return HandOverResult::unresponsive;
            }
            fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return HandOverResult::failed;
            setHandOverTimeouts(fd, remainingMs(deadline));
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                break;
            const int error = errno;
            ::close(fd);
            fd = -1;
            // Refused: the instance is starting, or listening again. Anything else (a full
            // backlog past the wait) means it does not answer.
            if (error != ECONNREFUSED && error != ENOENT && error != EINTR) {
                log(true, "instance hand-over failed stage=connect errno=" + decimal(error));
                return HandOverResult::unresponsive;
            }
        }
        if (remainingMs(deadline) == 0) {
            log(true, "instance hand-over failed stage=connect errno=timeout");
            return HandOverResult::unresponsive;
        }
        // A short pause between two attempts to reach an instance that is coming up.
        ::poll(nullptr, 0, 20);
    }

    ucred peer {};
    socklen_t length = sizeof peer;
    const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
    if (!known || peer.uid != ::getuid()) {
        ::close(fd);
        log(true, "instance hand-over refused stage=peer uid=" + (known ? decimal(peer.uid) : std::string("-1")));
        return HandOverResult::unresponsive;
    }
    if (peerProcess)
        *peerProcess = peer.pid;
    size_t sent = 0;
    while (sent < message.size()) {
        setHandOverTimeouts(fd, remainingMs(deadline));
        const ssize_t count = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR && remainingMs(deadline) > 0)
            continue;
        if (count <= 0) {
            log(true, "instance hand-over failed stage=write errno=" + decimal(errno));
            ::close(fd);
            return HandOverResult::unresponsive;
        }
        sent += size_t(count);
    }
    std::string answer;
    while (answer.find('\n') == std::string::npos && answer.size() < 64) {
        setHandOverTimeouts(fd, remainingMs(deadline));
        char buffer[64];
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR && remainingMs(deadline) > 0)
            continue;
        if (count <= 0)
            break;
        answer.append(buffer, size_t(count));
    }
    ::close(fd);
    if (answer != "ok\n") {
        log(true, "instance hand-over failed stage=acknowledgement");
        return HandOverResult::unresponsive;
    }
    return HandOverResult::delivered;
}

HandOverResult handOverToHolder(int lockFd, const std::string& socketPath, std::string_view message, bool asksToQuit,
                                int timeoutMs, int holderQuitWaitMs, const HandOverLog& log)
{
    // An instance lives: hand over at the socket it named (it may see another runtime folder
    // than this start), and never touch it.
    const std::string named = socketNamedIn(lockFd);
    pid_t peer = 0;
    const HandOverResult result = handOver(named.empty() ? socketPath : named, message, timeoutMs, log, &peer);
    if (result != HandOverResult::unresponsive || !asksToQuit || peer <= 0)
        return result;
    // The instance holds its lock but does not answer (its main thread is stuck): a quit is
    // asked of it by signal, which ends it within its quit deadline even if it stays stuck.
    log(true, "instance unresponsive; asking it to quit by signal pid=" + decimal(peer));
    if (::kill(peer, SIGTERM) != 0)
        return result;
    const long long deadline = monotonicMs() + holderQuitWaitMs;
    while (remainingMs(deadline) > 0) {
        if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
            ::flock(lockFd, LOCK_UN);
            log(false, "instance ended after the signal");
            return HandOverResult::delivered;
        }
        ::poll(nullptr, 0, 50);
    }
    return result;
}

// ---- the front's own view of the profile --------------------------------------------------------

std::string cleanPath(std::string_view path)
{
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            // A ".." with nothing before it to take away stays, after the root too (as the
            // program's own cleaning keeps it; the system reads "/.." as "/").
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string cleaned = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            cleaned += '/';
        cleaned += parts[i];
    }
    return cleaned.empty() ? std::string(".") : cleaned;
}

bool isUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        unsigned int code = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        } else if ((byte & 0xE0) == 0xC0) {
            length = 2;
            code = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
            code = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
            code = byte & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not UTF-8.
        const unsigned int smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::optional<std::string> profileLockPath()
{
    std::string folder = environmentValue("VL_CONFIG_HOME");
    if (folder.empty()) {
        std::string base = environmentValue("XDG_CONFIG_HOME");
        if (base.empty()) {
            const std::string home = environmentValue("HOME");
            if (home.empty() || home.front() != '/')
                return std::nullopt;
            base = cleanPath(home) + "/.config";
        } else if (base.front() != '/') {
            return std::nullopt;
        }
        folder = base + "/Vellumet";
    }
    if (!isUtf8(folder))
        return std::nullopt;
    if (folder.front() != '/') {
        const auto working = workingFolder();
        if (!working || !isUtf8(*working))
            return std::nullopt;
        folder = *working + '/' + folder;
    }
    std::string lock = cleanPath(folder);
    if (lock.back() != '/')
        lock += '/';
    return lock + "instance.lock";
}

std::string encodeMessage(const std::vector<std::string>& arguments, const std::string& workingDirectory)
{
    const auto quoted = [](std::string& out, const std::string& text) {
        static constexpr char hex[] = "0123456789abcdef";
        out += '"';
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += hex[byte >> 4];
                    out += hex[byte & 0x0F];
                } else {
                    out += c;
                }
            }
        }
        out += '"';
    };
    std::string line = "{\"arguments\":[";
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            line += ',';
        quoted(line, arguments[i]);
    }
    line += "],\"workingDirectory\":";
    quoted(line, workingDirectory);
    line += "}\n";
    return line;
}

// ---- the front ------------------------------------------------------------------------------

std::optional<int> handOverBeforeLoading(int argc, char** argv)
{
    std::vector<std::string> arguments;
    bool asksToQuit = false;
    bool readable = true;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
        asksToQuit = asksToQuit || arguments.back() == "--quit";
        readable = readable && isUtf8(arguments.back());
    }
    const auto lockPath = profileLockPath();
    if (!lockPath)
        return std::nullopt;
    const int lockFd = ::open(lockPath->c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (lockFd < 0)
        return asksToQuit ? std::optional<int>(0) : std::nullopt; // no instance has run on this profile
    if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
        // Nobody holds it: nothing runs that could quit, or this start becomes the instance.
        ::flock(lockFd, LOCK_UN);
        ::close(lockFd);
        return asksToQuit ? std::optional<int>(0) : std::nullopt;
    }
    const int lockError = errno;
    const auto working = workingFolder();
    // What the front cannot put as the program would (arguments or a folder that are not UTF-8, a
    // working folder gone) and a lock that names no socket yet: the program speaks for itself.
    if (lockError != EWOULDBLOCK || !readable || !working || !isUtf8(*working) || socketNamedIn(lockFd).empty()) {
        ::close(lockFd);
        return lockError == EWOULDBLOCK || !asksToQuit ? std::nullopt : std::optional<int>(0);
    }
    // The instance's own quit deadline (5 s) and a margin, as the program waits.
    const HandOverResult result = handOverToHolder(lockFd, std::string(), encodeMessage(arguments, *working),
                                                   asksToQuit, handOverDeadlineMs(), 8000, logToStandardError);
    ::close(lockFd);
    switch (result) {
    case HandOverResult::delivered:
        logToStandardError(false, "instance handed over arguments=" + decimal(long(arguments.size())));
        return 0;
    case HandOverResult::unresponsive:
        writeError("vellumet: the running instance does not answer\n");
        return 1;
    case HandOverResult::failed:
        writeError("vellumet: cannot tell whether Vellumet already runs; not starting\n");
        return 1;
    }
    return 1;
}

std::string programBeside(const char* argv0)
{
    std::string own(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", own.data(), own.size());
    if (length > 0 && size_t(length) < own.size())
        own.resize(size_t(length));
    else
        own = argv0 ? argv0 : "";
    const size_t slash = own.rfind('/');
    return (slash == std::string::npos ? std::string(".") : own.substr(0, slash)) + '/' + programName;
}

} // namespace vl::front
