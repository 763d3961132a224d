// The `vellumet` command. A start while an instance runs (a second start, files to open, "--quit")
// only speaks to that instance, so it loads nothing of the program: this front links the C and
// C++ libraries alone and hands the start over itself. Any other start becomes the program, which
// lies beside the front: exec keeps the process, its arguments (the name it was started by too,
// which the desktop shows as its window class), environment and descriptors, and the program
// decides again (an instance that started in between still takes the start).
#include "front/instance_hand_over.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (const auto status = vl::front::handOverBeforeLoading(argc, argv))
        return *status;
    const std::string program = vl::front::programBeside(argv[0]);
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "vellumet: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
