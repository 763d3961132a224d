#include "speech/agent_speech_model.h"

#include "speech/parked.h"

#include <QPointer>

#include <memory>

namespace vl::speech {

QCoro::Task<void> AgentSpeechModel::untilDownloadEnds()
{
    QPointer<AgentSpeechModel> self(this);
    while (self && self->isDownloading()) {
        // One change at a time; a model that goes away ends the wait too.
        Parked<bool> changed;
        auto connections = std::make_shared<std::pair<QMetaObject::Connection, QMetaObject::Connection>>();
        const auto wake = [changed, connections]() mutable {
            QObject::disconnect(connections->first);
            QObject::disconnect(connections->second);
            changed.resume(true);
        };
        connections->first = connect(self.data(), &AgentSpeechModel::stateChanged, self.data(), wake);
        connections->second = connect(self.data(), &QObject::destroyed, self.data(), wake);
        co_await changed;
    }
}

} // namespace vl::speech
