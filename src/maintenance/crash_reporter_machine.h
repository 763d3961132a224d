#pragma once

// When the crash reporter runs and in which variant: off, reporting in full (crash capture and
// hang watchdog), or sending only (problem reports while crash reports are off). Each operation
// changes the machine and answers the actions to perform, in order.
#include <QtGlobal>

#include <vector>

namespace vl::maintenance {

struct CrashReporterMachine {
    enum class Mode { off, reporting, sendingOnly };
    enum class Action { startReporting, startSendingOnly, capture, flush, close };
    using Actions = std::vector<Action>;

    Mode mode = Mode::off;
    qint64 inFlight = 0;          // send-only deliveries whose flush has not finished
    bool startsWhenSent = false;  // full reporting starts once the last delivery finished

    Actions setEnabled(bool on);
    Actions deliverPending();
    Actions reportProblem();
    Actions sendFinished();

    friend bool operator==(const CrashReporterMachine&, const CrashReporterMachine&) = default;
};

} // namespace vl::maintenance
