#pragma once

// Blocking work of a build run on the shared thread pool and awaited, its own exception passed on
// as it was thrown (the pool would otherwise wrap what it does not know).
//
// GCC 12 destroys some temporaries of a co_await expression twice (closures among them): every
// awaited future here is a named local, and callers pass their work as a named local too.
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace vl::agentdocs {

template <typename Work>
auto offThread(Work work) -> QCoro::Task<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    if constexpr (std::is_void_v<Result>) {
        const auto guarded = [work = std::move(work)]() mutable -> std::exception_ptr {
            try {
                work();
                return {};
            } catch (...) {
                return std::current_exception();
            }
        };
        QFuture<std::exception_ptr> future = QtConcurrent::run(guarded);
        const std::exception_ptr error = co_await future;
        if (error)
            std::rethrow_exception(error);
    } else {
        using Outcome = std::pair<std::optional<Result>, std::exception_ptr>;
        const auto guarded = [work = std::move(work)]() mutable -> Outcome {
            try {
                return {std::optional<Result>(work()), {}};
            } catch (...) {
                return {std::nullopt, std::current_exception()};
            }
        };
        QFuture<Outcome> future = QtConcurrent::run(guarded);
        Outcome outcome = co_await future;
        if (outcome.second)
            std::rethrow_exception(outcome.second);
        co_return std::move(*outcome.first);
    }
}

} // namespace vl::agentdocs
