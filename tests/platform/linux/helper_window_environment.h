#pragma once

// The other application of the desktop tests: the test binary started again with `variable` set
// shows one window (titled with the variable's value, or `title` when given) before any test runs,
// and exits with `exitCode` once the application quits (when its last window closed). In the
// ordinary run the environment does nothing.
#include <QApplication>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vl::test {

class HelperWindowEnvironment : public ::testing::Environment {
public:
    HelperWindowEnvironment(const char* variable, QSize size, int exitCode = 0, QString title = QString())
        : m_variable(variable)
        , m_size(size)
        , m_exitCode(exitCode)
        , m_title(std::move(title))
    {
    }

    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet(m_variable))
            return;
        QWidget window;
        window.setWindowTitle(m_title.isEmpty() ? qEnvironmentVariable(m_variable) : m_title);
        window.resize(m_size);
        window.show();
        QApplication::exec();
        std::_Exit(m_exitCode);
    }

private:
    const char* m_variable;
    QSize m_size;
    int m_exitCode;
    QString m_title;
};

} // namespace vl::test
