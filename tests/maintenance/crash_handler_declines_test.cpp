// A crash handler that does not end the process itself (a trap resumes after its instruction)
// raises the signal again with its default action: the process ends there, and a fault that
// follows on another thread can never find the handler taken and wait for good.
#include "maintenance/crash_capture.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace vl::test {
namespace crash_handler_declines {

TEST(CrashHandlerDeclinesTest, ATrapThenAFaultEndsTheProcessWithItsRecord)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own fault handler stands in front of the crash capture";
#endif
    struct Case {
        const char* mode;
        int signal;
    };
    const Case cases[] = {
        {"trap-then-fault", SIGTRAP},
        {"main-null", SIGSEGV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        QTemporaryDir folder;
        QProcess child;
        child.start(QStringLiteral(VL_CRASH_CHILD), {QString::fromLatin1(c.mode), folder.path()});
        const bool ended = child.waitForFinished(30000);
        EXPECT_TRUE(ended) << "the process hung in its crash handler";
        if (!ended) {
            child.kill();
            child.waitForFinished(30000);
            continue;
        }
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        const auto record = maintenance::CrashRecord::read(folder.filePath(QStringLiteral("crash.record")));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->signal, c.signal);
    }
}

} // namespace crash_handler_declines
} // namespace vl::test
