#include "app/problem_reports/problem_report_window_controller.h"

#include "app/problem_reports/problem_report_view.h"
#include "support/main_thread.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace vl::app {

ProblemReportWindowController::ProblemReportWindowController(std::function<bool()> canSend, QObject* parent)
    : QObject(parent), m_canSend(std::move(canSend))
{
}

ProblemReportWindowController::~ProblemReportWindowController()
{
    delete m_window.data();
}

void ProblemReportWindowController::present(const ProblemReportDiagnostics& diagnostics, Send send)
{
    support::assertMainThread();
    if (m_window) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    // Titled and closable only: no resizing, no minimising.
    auto* window = new QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                                            | Qt::CustomizeWindowHint);
    window->setObjectName(QStringLiteral("problemReport"));
    window->setWindowTitle(QStringLiteral("Report a Problem"));
    window->setModal(false);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QPointer<QDialog> weakWindow(window);
    auto* form = new ProblemReportView(diagnostics, m_canSend && m_canSend(), std::move(send), [weakWindow] {
        if (weakWindow)
            weakWindow->close();
    });
    layout->addWidget(form);
    // Closing by any way (close button, Cancel, Done, Escape) forgets the window, so the next
    // request shows a fresh form with fresh diagnostics.
    connect(window, &QDialog::finished, this, [this, window] {
        if (m_window == window)
            m_window = nullptr;
        window->deleteLater();
    });
    m_window = window;
    window->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace vl::app
