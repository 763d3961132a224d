#pragma once

// Shared by the speech tests: WAVE files of a given length, and a scripted whisper.cpp.
#include "platform/audio/audio_format.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <optional>

namespace vl::speech::test {

// Linear PCM of `seconds` of a 440 Hz tone at `amplitude`; with zeroedSizes the header's sizes
// are 0, as a recording cut short leaves them.
void writeToneWav(const QString& path, double seconds, platform::AudioFormat format = {16000, 1, platform::AudioSampleType::int16},
                  double amplitude = 0.5, bool zeroedSizes = false);

// QCoro::waitFor never returns from a task that throws: these catch inside a task of their own.
template <class T>
QCoro::Task<void> catchingInto(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            value->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
}

template <class T>
std::exception_ptr failureOf(QCoro::Task<T>&& task)
{
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([](QCoro::Task<void> inner, std::exception_ptr* caught) -> QCoro::Task<void> {
            try {
                co_await std::move(inner);
            } catch (...) {
                *caught = std::current_exception();
            }
        }(std::move(task), &error));
    } else {
        QCoro::waitFor(catchingInto<T>(std::move(task), &value, &error));
    }
    return error;
}

template <class T>
T valueOf(QCoro::Task<T>&& task)
{
    std::optional<T> value;
    std::exception_ptr error;
    QCoro::waitFor(catchingInto<T>(std::move(task), &value, &error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void valueOf(QCoro::Task<void>&& task)
{
    if (const auto error = failureOf(std::move(task)))
        std::rethrow_exception(error);
}

// The code of a dictation error, -1 for any other error, 0 for none.
qint64 dictationCodeOf(const std::exception_ptr& error);

} // namespace vl::speech::test
