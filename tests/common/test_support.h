#pragma once

// Small helpers shared by the test binaries.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace vl::test {

// Path of a file under tests/fixtures.
QString fixturePath(const QString& relative);
QByteArray readFixture(const QString& relative);

// Runs the event loop until the condition holds or the deadline passes, in short turns; never
// sleeps longer than one event-loop turn.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds deadline = std::chrono::milliseconds(5000));

// Runs xdotool, a second X client, with the arguments; records a test failure when it fails.
void xdotool(const QStringList& arguments);

} // namespace vl::test
