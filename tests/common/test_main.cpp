// Shared entry point of every test binary: one QApplication on the platform the test run
// chose (offscreen by default, the X server under xvfb-run), then gtest.
//
// The whole run gets a temporary folder of its own, removed at the end, and TMPDIR points into it:
// what a test leaves behind there, or what a death test's child never got to remove (it dies
// before its fixture's folders are destroyed), goes with it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

namespace {

bool isDeathTestChild(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strstr(argv[i], "internal_run_death_test") != nullptr)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Code that opens an engine module finds the build's modules.
    if (qEnvironmentVariableIsEmpty("VL_ENGINES_DIR"))
        qputenv("VL_ENGINES_DIR", VL_ENGINES_DIR_TEXT);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("VL_TEST_X11"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A death test's child writes into its parent's folder, which the parent removes.
    std::unique_ptr<QTemporaryDir> runFolder;
    if (!isDeathTestChild(argc, argv)) {
        runFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vellumet-tests-XXXXXX"));
        if (runFolder->isValid())
            qputenv("TMPDIR", QFile::encodeName(runFolder->path()));
    }
    // Death tests fork; "threadsafe" re-executes the binary so Qt's threads do not confuse the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::testing::InitGoogleTest(&argc, argv);
    int status = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("vellumet-tests"));
        status = RUN_ALL_TESTS();
    }
    return status;
}
