#include "recording/engine/transcript/recording_speech_opening.h"

#include "recording/engine/transcript/recording_transcript.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>

namespace vl::recording {

struct RecordingSpeechOpening::Handoff {
    std::mutex lock;
    std::coroutine_handle<> continuation;
    bool isCancelled = false;
    bool done = false;
    std::shared_ptr<speech::RecordingSpeechSession> session;
    std::exception_ptr error;
};

struct RecordingSpeechOpening::HandoffAwaiter {
    std::shared_ptr<Handoff> handoff;

    bool await_ready()
    {
        std::lock_guard guard(handoff->lock);
        return handoff->done;
    }
    bool await_suspend(std::coroutine_handle<> continuation)
    {
        std::lock_guard guard(handoff->lock);
        if (handoff->done)
            return false;
        handoff->continuation = continuation;
        return true;
    }
    void await_resume() {}
};

RecordingSpeechOpening::RecordingSpeechOpening(std::shared_ptr<speech::RecordingSpeechRecognizing> speech)
    : m_speech(std::move(speech))
{
}

int RecordingSpeechOpening::attempts() const
{
    std::lock_guard guard(m_lock);
    return m_attempts;
}

bool RecordingSpeechOpening::finish(const std::shared_ptr<Handoff>& handoff,
                                    std::shared_ptr<speech::RecordingSpeechSession> session, std::exception_ptr error)
{
    std::coroutine_handle<> continuation;
    {
        std::lock_guard guard(handoff->lock);
        if (handoff->done)
            return false;
        handoff->done = true;
        handoff->session = std::move(session);
        handoff->error = error;
        continuation = std::exchange(handoff->continuation, {});
    }
    // The waiter resumes on the main thread, where it awaits, whatever thread finished it.
    if (continuation)
        QMetaObject::invokeMethod(QCoreApplication::instance(), [continuation] { continuation.resume(); },
                                  Qt::QueuedConnection);
    return true;
}

QCoro::Task<std::shared_ptr<speech::RecordingSpeechSession>> RecordingSpeechOpening::open(support::CancellationToken cancel)
{
    if (cancel.isCancelled())
        throw RecordingTranscriptionCancelled();
    auto handoff = std::make_shared<Handoff>();
    const auto registration = cancel.onCancelled([handoff] {
        {
            std::lock_guard guard(handoff->lock);
            handoff->isCancelled = true;
        }
        finish(handoff, nullptr, std::make_exception_ptr(RecordingTranscriptionCancelled()));
    });
    bool queue = false;
    {
        std::lock_guard guard(handoff->lock);
        queue = !handoff->isCancelled;
    }
    if (queue) {
        bool start = false;
        {
            std::lock_guard guard(m_lock);
            m_waiting.push_back(handoff);
            if (!m_isLoading) {
                m_isLoading = true;
                start = true;
            }
        }
        if (start)
            startAttempt();
    }
    // A named awaiter: g++ 12 mishandles a temporary one here.
    HandoffAwaiter awaiter{handoff};
    co_await awaiter;
    if (handoff->error)
        std::rethrow_exception(handoff->error);
    co_return handoff->session;
}

void RecordingSpeechOpening::startAttempt()
{
    {
        std::lock_guard guard(m_lock);
        ++m_attempts;
    }
    // Fire and forget: the running attempt keeps the opening alive.
    runAttempt(shared_from_this());
}

QCoro::Task<void> RecordingSpeechOpening::runAttempt(std::shared_ptr<RecordingSpeechOpening> self)
{
    std::shared_ptr<speech::RecordingSpeechSession> session;
    std::exception_ptr error;
    try {
        session = co_await self->m_speech->openSession();
    } catch (...) {
        error = std::current_exception();
    }
    bool restart = false;
    std::shared_ptr<speech::RecordingSpeechSession> leftOver;
    {
        std::lock_guard guard(self->m_lock);
        if (error) {
            for (const auto& handoff : self->m_waiting)
                finish(handoff, nullptr, error);
            self->m_waiting.clear();
        } else {
            leftOver = session;
            while (!self->m_waiting.empty()) {
                const auto handoff = self->m_waiting.front();
                self->m_waiting.pop_front();
                if (finish(handoff, session, nullptr)) {
                    leftOver.reset();
                    break;
                }
            }
        }
        std::erase_if(self->m_waiting, [](const std::shared_ptr<Handoff>& handoff) {
            std::lock_guard guard(handoff->lock);
            return handoff->done;
        });
        self->m_isLoading = !self->m_waiting.empty();
        restart = self->m_isLoading;
    }
    if (leftOver) {
        try {
            co_await leftOver->close();
        } catch (...) {
        }
    }
    if (restart)
        self->startAttempt();
}

} // namespace vl::recording
