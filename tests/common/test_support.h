#pragma once

// Small helpers shared by the test binaries.
#include <QByteArray>
#include <QString>

namespace vl::test {

// Path of a file under tests/fixtures.
QString fixturePath(const QString& relative);
QByteArray readFixture(const QString& relative);

} // namespace vl::test
