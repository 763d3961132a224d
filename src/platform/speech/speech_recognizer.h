#pragma once

// The on-device speech recogniser as dictation needs it: the locales it has models for, whether
// one runs on the computer, and a recognition of an audio file that reports partial and final
// results with word timings, or an error. Results arrive on a thread of the recogniser's own.
// The Linux backend is pocketsphinx; the simulated one is scripted by tests.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vl::platform {

struct RecognizedSegment {
    QString word;
    double timestamp = 0; // seconds from the start of the file
    double duration = 0;
    friend bool operator==(const RecognizedSegment&, const RecognizedSegment&) = default;
};

struct RecognitionResult {
    QString text;
    QList<RecognizedSegment> segments;
    bool isFinal = false;
    friend bool operator==(const RecognitionResult&, const RecognitionResult&) = default;
};

class RecognitionTask {
public:
    virtual ~RecognitionTask() = default;
    // No further results are delivered once it returns.
    virtual void cancel() = 0;
};

class SpeechRecognizer {
public:
    // A result, an error text, or both; called on the recogniser's thread.
    using Handler = std::function<void(std::optional<RecognitionResult>, std::optional<QString> error)>;

    virtual ~SpeechRecognizer() = default;
    virtual QStringList supportedLocales() const = 0;
    virtual bool supportsOnDeviceRecognition(const QString& locale) const = 0;
    virtual std::unique_ptr<RecognitionTask> recognize(const QString& locale, const QString& audioFile, Handler handler) = 0;
    // Loads what the locale needs ahead of a recognition.
    virtual void prepare(const QString&) {}
};

// Scripted by tests: each recognition is recorded and its handler kept for the test to call.
class SimulatedSpeechRecognizer final : public SpeechRecognizer {
public:
    struct Request {
        QString locale;
        QString audioFile;
        Handler handler;
        std::shared_ptr<bool> cancelled;
    };

    QStringList locales{QStringLiteral("en-US")};
    QStringList onDeviceLocales{QStringLiteral("en-US")};
    QList<Request> requests;

    QStringList supportedLocales() const override { return locales; }
    bool supportsOnDeviceRecognition(const QString& locale) const override { return onDeviceLocales.contains(locale); }
    std::unique_ptr<RecognitionTask> recognize(const QString& locale, const QString& audioFile, Handler handler) override;
    // Calls the last request's handler unless it was cancelled.
    void deliver(std::optional<RecognitionResult> result, std::optional<QString> error = std::nullopt);
};

} // namespace vl::platform
