#pragma once

// The speech model as agent documents see it: whether it is installed, how its download is going,
// and a download that returns when it has ended (its outcome shows only in the state).
// InstalledAgentSpeechModel stands in where no real model manager is given. Main thread.
#include "support/cancellation_token.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace vl::speech {

struct AgentSpeechModelState {
    enum class Kind { downloading, notInstalled, installed, failed };
    Kind kind = Kind::notInstalled;
    double progress = 0; // for downloading, 0...1

    static AgentSpeechModelState downloading(double progress) { return {Kind::downloading, progress}; }
    static AgentSpeechModelState notInstalled() { return {Kind::notInstalled, 0}; }
    static AgentSpeechModelState installed() { return {Kind::installed, 0}; }
    static AgentSpeechModelState failed() { return {Kind::failed, 0}; }

    friend bool operator==(const AgentSpeechModelState& a, const AgentSpeechModelState& b)
    {
        return a.kind == b.kind && (a.kind != Kind::downloading || a.progress == b.progress);
    }
};

class AgentSpeechModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual AgentSpeechModelState state() const = 0;
    // A model is installed and speech can be transcribed.
    virtual bool isInstalled() const = 0;
    // Never throws; returns when the download has ended. Cancelling the token stops it.
    virtual QCoro::Task<void> download(support::CancellationToken cancellation = {}) = 0;

    bool isDownloading() const { return state().kind == AgentSpeechModelState::Kind::downloading; }
    // Returns at once unless downloading; otherwise re-reads the state at each change until it is
    // no longer downloading.
    QCoro::Task<void> untilDownloadEnds();

Q_SIGNALS:
    void stateChanged();
};

class InstalledAgentSpeechModel final : public AgentSpeechModel {
    Q_OBJECT
public:
    using AgentSpeechModel::AgentSpeechModel;
    AgentSpeechModelState state() const override { return AgentSpeechModelState::installed(); }
    bool isInstalled() const override { return true; }
    QCoro::Task<void> download(support::CancellationToken = {}) override { co_return; }
};

} // namespace vl::speech
