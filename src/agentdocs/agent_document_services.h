#pragma once

// The agent-document services a program makes once: the runner of builds and the preparation
// front over it, the runner's ends handed to the front. The ScreenGrabs composition makes them,
// sets the remaining hooks (availability, recording under way, review, pasteboard, notices) and
// keeps them for the life of the process.
#include "agentdocs/agent_document_jobs.h"
#include "agentdocs/agent_document_preparation.h"
#include "agentdocs/agent_document_tools.h"

#include <memory>

namespace vl::agentdocs {

struct AgentDocumentServices {
    std::unique_ptr<AgentDocumentJobs> jobs;
    std::unique_ptr<AgentDocumentPreparation> preparation;
};

// `speechModel` outlives the services.
AgentDocumentServices makeAgentDocumentServices(AgentDocumentTools tools, speech::AgentSpeechModel& speechModel);

} // namespace vl::agentdocs
