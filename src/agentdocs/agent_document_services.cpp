#include "agentdocs/agent_document_services.h"

namespace vl::agentdocs {

AgentDocumentServices makeAgentDocumentServices(AgentDocumentTools tools, speech::AgentSpeechModel& speechModel)
{
    AgentDocumentServices services;
    services.jobs = std::make_unique<AgentDocumentJobs>(std::move(tools));
    services.preparation = std::make_unique<AgentDocumentPreparation>(*services.jobs, speechModel);
    QPointer<AgentDocumentPreparation> front(services.preparation.get());
    services.jobs->onEnd = [front](const QString& folder, const AgentDocumentEnd& end) {
        if (front)
            front->jobEnded(folder, end);
    };
    return services;
}

} // namespace vl::agentdocs
