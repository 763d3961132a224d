#pragma once

// The form of the "Report a Problem" window: what happened, an optional e-mail address for a
// reply, the note on where the report goes, the diagnostics that go with it and "Send Report";
// after a report went out, a thank-you line and "Done". A report that could not be handed over
// leaves the form as it was, with everything typed kept.
//
// Main thread only.
#include "app/problem_reports/problem_report.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vl::app {

class PlainTextEditor;

class ProblemReportView : public QWidget {
    Q_OBJECT
public:
    // Shown when this build cannot send reports.
    static inline const QString supportAddress = QStringLiteral("support@vellumet.app");

    ProblemReportView(ProblemReportDiagnostics diagnostics, bool canSend, ProblemReportPresenting::Send send,
                      std::function<void()> close, QWidget* parent = nullptr);

    QString description() const;
    QString email() const;
    bool isSent() const { return m_isSent; }
    // "Send Report" is enabled: the build can send and the report is sendable.
    bool canSendNow() const;
    // The note about where the report goes.
    QString noteText() const;

    // What "Send Report" does.
    void sendReport();

    QSize sizeHint() const override;

private:
    void updateState();

    ProblemReportDiagnostics m_diagnostics;
    bool m_canSend = false;
    ProblemReportPresenting::Send m_send;
    std::function<void()> m_close;
    bool m_isSent = false;

    QWidget* m_editing = nullptr;
    QWidget* m_sent = nullptr;
    PlainTextEditor* m_description = nullptr;
    QLineEdit* m_email = nullptr;
    QLabel* m_invalidEmail = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_sendButton = nullptr;
    QPushButton* m_doneButton = nullptr;
};

} // namespace vl::app
