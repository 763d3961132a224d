#pragma once

// One build of a recording's agent document: reads the take, transcribes its main display,
// scans the readable displays for screen changes, chooses chapters and frames, reads the frames,
// writes every file into ".agent-building" and swaps it in as "agent" only when the videos did not
// change meanwhile. Runs as a coroutine on the calling thread's event loop; its heavy steps run on
// the thread pool.
#include "agentdocs/agent_document_content.h"
#include "agentdocs/agent_document_tools.h"
#include "agentdocs/agent_document_vocabulary.h"
#include "foundation/failure_log.h"
#include "support/cancellation_token.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>

namespace vl::agentdocs {

class AgentDocumentJob {
public:
    using Progress = std::function<void(AgentDocumentStep, double)>;

    explicit AgentDocumentJob(AgentDocumentTools tools);

    // Returns agent/recording.md. Throws AgentDocumentFailureError, or AgentDocumentCancelled when
    // `cancel` was cancelled (nothing logged then).
    QCoro::Task<QString> run(QString takeFolder, Progress progress, support::CancellationToken cancel = {}) const;

    // The failure an error of a step stands for.
    static AgentDocumentFailure classify(std::exception_ptr error, AgentDocumentStep step);
    static bool isDiskFull(const std::exception& error);
    static bool isCancellation(std::exception_ptr error);
    static const foundation::FailureLog& failureLog();

private:
    AgentDocumentTools m_tools;
};

} // namespace vl::agentdocs
