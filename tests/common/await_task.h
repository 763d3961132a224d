#pragma once

// Awaits a task in a test body and hands back its value or rethrows its exception.
// QCoro::waitFor never returns from a task that throws, so the task is awaited inside a task
// that catches.
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace vl::test {

template <class T>
T awaitTask(QCoro::Task<T>&& task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([](QCoro::Task<void> inner, std::exception_ptr* caught) -> QCoro::Task<void> {
            try {
                co_await std::move(inner);
            } catch (...) {
                *caught = std::current_exception();
            }
        }(std::move(task), &error));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> value;
        QCoro::waitFor([](QCoro::Task<T> inner, std::optional<T>* result, std::exception_ptr* caught) -> QCoro::Task<void> {
            try {
                result->emplace(co_await std::move(inner));
            } catch (...) {
                *caught = std::current_exception();
            }
        }(std::move(task), &value, &error));
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
}

// Starts a coroutine lambda, kept in the started task's frame. A lambda coroutine called where it
// is written (`[&]() -> QCoro::Task<void> {...}()`) reaches its captures through the lambda
// object, which is gone at the end of that statement: once the task waits past it, it reads freed
// memory (and crashes where the optimiser reuses that stack).
template <class Body>
QCoro::Task<void> startTask(Body body)
{
    co_await body();
}

} // namespace vl::test
