// Shared entry point of every test binary: one QApplication on the platform the test run
// chose (offscreen by default, the X server under xvfb-run), then gtest.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("VL_TEST_X11"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Death tests fork; "threadsafe" re-executes the binary so Qt's threads do not confuse the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vellumet-tests"));
    return RUN_ALL_TESTS();
}
