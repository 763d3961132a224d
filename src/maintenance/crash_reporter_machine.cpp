#include "maintenance/crash_reporter_machine.h"

namespace vl::maintenance {

CrashReporterMachine::Actions CrashReporterMachine::setEnabled(bool on)
{
    if (on) {
        switch (mode) {
        case Mode::off:
            mode = Mode::reporting;
            return {Action::startReporting};
        case Mode::reporting:
            return {};
        case Mode::sendingOnly:
            startsWhenSent = true;
            return {};
        }
        return {};
    }
    startsWhenSent = false;
    if (mode == Mode::reporting) {
        mode = Mode::off;
        return {Action::close};
    }
    return {};
}

CrashReporterMachine::Actions CrashReporterMachine::deliverPending()
{
    if (mode != Mode::off)
        return {};
    mode = Mode::sendingOnly;
    inFlight = 1;
    return {Action::startSendingOnly, Action::flush};
}

CrashReporterMachine::Actions CrashReporterMachine::reportProblem()
{
    switch (mode) {
    case Mode::off:
        mode = Mode::sendingOnly;
        inFlight = 1;
        return {Action::startSendingOnly, Action::capture, Action::flush};
    case Mode::reporting:
        return {Action::capture};
    case Mode::sendingOnly:
        ++inFlight;
        return {Action::capture, Action::flush};
    }
    return {};
}

CrashReporterMachine::Actions CrashReporterMachine::sendFinished()
{
    --inFlight;
    if (mode != Mode::sendingOnly || inFlight != 0)
        return {};
    if (startsWhenSent) {
        startsWhenSent = false;
        mode = Mode::reporting;
        return {Action::close, Action::startReporting};
    }
    mode = Mode::off;
    return {Action::close};
}

} // namespace vl::maintenance
