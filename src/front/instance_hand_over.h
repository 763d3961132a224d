#pragma once

// A start's side of the one-instance protocol in plain POSIX calls, without Qt: the `vellumet`
// front speaks it before any library of the program is loaded, and the program's SingleInstance
// speaks it through the same code. The protocol: the running instance holds an exclusive flock on
// the profile's lock ("<configuration folder>/instance.lock") for its whole life and writes the
// path of its socket into it; a start connects there, checks that the socket and the process at
// its other end are this user's, sends its message (one JSON object and a newline) and waits for
// "ok\n".
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::front {

enum class HandOverResult {
    delivered,    // the running instance acknowledged the message
    unresponsive, // it did not within the time (or it is not this user's)
    failed,       // whether it runs cannot be told (no socket for the connection, an unusable path)
};

// How long a start waits for the running instance to take its message, in milliseconds. The
// instance answers from its main thread, which a loaded machine can keep busy for many seconds
// (past ten at a load of 40 on two cores): a late answer is still an answer. Only an instance that
// is stopped or stuck outlasts it. VL_HAND_OVER_DEADLINE_MS stands instead where it is set.
int handOverDeadlineMs();
inline constexpr int defaultHandOverDeadlineMs = 30000;

// A line for the program's log: true for an error, false for a notice.
using HandOverLog = std::function<void(bool error, const std::string& line)>;

// What the running instance wrote into its lock: the absolute path of its socket (bytes as the
// file system names them); empty when it names none.
std::string socketNamedIn(int lockFd);

// Hands `message` to the instance listening at `socketPath`: connects (waiting while the instance
// is still coming up), checks owner and peer, sends and waits for the acknowledgement, all within
// `timeoutMs`. `peerProcess` is set once connected.
HandOverResult handOver(const std::string& socketPath, std::string_view message, int timeoutMs, const HandOverLog& log,
                        pid_t* peerProcess = nullptr);

// The whole hand-over to the instance holding `lockFd`: at the socket the lock names (or
// `socketPath` when it names none). A "--quit" that the holder leaves unanswered ends it by
// SIGTERM and counts as delivered once the lock is free (within `holderQuitWaitMs`).
HandOverResult handOverToHolder(int lockFd, const std::string& socketPath, std::string_view message, bool asksToQuit,
                                int timeoutMs, int holderQuitWaitMs, const HandOverLog& log);

// ---- the front's own view of the profile --------------------------------------------------------

// The lock of the profile the program would use, computed as the program computes it
// ($VL_CONFIG_HOME, else "<$XDG_CONFIG_HOME or ~/.config>/Vellumet", made absolute and clean);
// none where the front cannot be sure to agree with the program (a relative configuration or home
// folder, bytes that are not UTF-8): the program then decides itself.
std::optional<std::string> profileLockPath();

// A path without "." and ".." parts, repeated or trailing slashes (the lexical cleaning the
// program applies to its folders).
std::string cleanPath(std::string_view path);

bool isUtf8(std::string_view text);

// The message the program sends for a start with these arguments (without the program's name) in
// this working folder: {"arguments":[...],"workingDirectory":"..."} and a newline. The strings
// must be UTF-8.
std::string encodeMessage(const std::vector<std::string>& arguments, const std::string& workingDirectory);

// ---- the front ------------------------------------------------------------------------------

// What the front does with a start: the exit status when an instance took (or refused) the start,
// or a `--quit` found nothing running; none when the program itself must run (no instance runs,
// or the front cannot tell as surely as the program).
std::optional<int> handOverBeforeLoading(int argc, char** argv);

// The program's executable beside the front's own ("<folder of /proc/self/exe>/vellumet-app").
std::string programBeside(const char* argv0);

// The name of the program's executable, beside the front.
inline constexpr const char* programName = "vellumet-app";

} // namespace vl::front
