#pragma once

// Shows the "Report a Problem" window: one window at a time. Asking again while it is open only
// brings it forward; once it closed, the next request builds a fresh form with the diagnostics
// of that moment.
//
// Main thread only.
#include "app/problem_reports/problem_report.h"

#include <QObject>
#include <QPointer>

#include <functional>

#include <QDialog>

namespace vl::app {

class ProblemReportWindowController final : public QObject, public ProblemReportPresenting {
    Q_OBJECT
public:
    // `canSend`: the crash-reporting seam kept a destination at launch.
    explicit ProblemReportWindowController(std::function<bool()> canSend, QObject* parent = nullptr);
    ~ProblemReportWindowController() override;

    void present(const ProblemReportDiagnostics& diagnostics, Send send) override;

    // The open window (object name "problemReport"), or none.
    QDialog* window() const { return m_window; }

private:
    std::function<bool()> m_canSend;
    QPointer<QDialog> m_window;
};

} // namespace vl::app
