#pragma once

// Opens speech sessions in the background, one attempt at a time, and hands each opened session
// to exactly one waiting caller, oldest first. A failed attempt fails every caller that waited on
// it; a caller cancelled while waiting gets RecordingTranscriptionCancelled at once; a session
// nobody waits for any more is closed. Callers await on the main thread; cancellation may come
// from any thread.
#include "speech/recording_speech.h"
#include "support/cancellation_token.h"

#include <QCoro/QCoroTask>

#include <deque>
#include <memory>
#include <mutex>

namespace vl::recording {

class RecordingSpeechOpening : public std::enable_shared_from_this<RecordingSpeechOpening> {
public:
    explicit RecordingSpeechOpening(std::shared_ptr<speech::RecordingSpeechRecognizing> speech);

    // A session of the caller's own, to close when done.
    QCoro::Task<std::shared_ptr<speech::RecordingSpeechSession>> open(support::CancellationToken cancel = {});

    // How many opening attempts have started (for tests and logs).
    int attempts() const;

private:
    struct Handoff;
    struct HandoffAwaiter;
    void startAttempt();
    static QCoro::Task<void> runAttempt(std::shared_ptr<RecordingSpeechOpening> self);
    // Resumes the handoff's waiter (posted to the main thread) unless it is done.
    static bool finish(const std::shared_ptr<Handoff>& handoff, std::shared_ptr<speech::RecordingSpeechSession> session,
                       std::exception_ptr error);

    std::shared_ptr<speech::RecordingSpeechRecognizing> m_speech;
    mutable std::mutex m_lock;
    std::deque<std::shared_ptr<Handoff>> m_waiting;
    bool m_isLoading = false;
    int m_attempts = 0;
};

} // namespace vl::recording
