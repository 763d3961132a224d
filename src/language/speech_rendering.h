#pragma once

// What the translated-speech player asks of a speech synthesiser: its installed voices, each once
// per language it speaks, and rendering a text with one of them into a WAV file on a worker,
// buffer by buffer, stoppable at once.
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vl::language {

struct TranslationSpeechVoiceDescriptor {
    QString identifier;
    QString language; // as the synthesiser writes it, such as "en-us"

    friend bool operator==(const TranslationSpeechVoiceDescriptor&, const TranslationSpeechVoiceDescriptor&) = default;
};

// One render under way: the owner sets `stop` to halt it at the next buffer.
struct SpeechRenderJob {
    std::atomic<bool> stop{false};
    // Milliseconds from the start of the render to its first buffer; -1 before it.
    std::atomic<qint64> firstBufferMilliseconds{-1};
};

struct SpeechRenderOutcome {
    std::optional<double> duration; // seconds, on success
    bool cancelled = false;
    QString error; // on failure, for the log
};

class SpeechRendering {
public:
    using Completion = std::function<void(const SpeechRenderOutcome&)>;

    virtual ~SpeechRendering() = default;
    virtual std::vector<TranslationSpeechVoiceDescriptor> voices() = 0;
    // Renders `text` with the voice into a new file at `path` (created 0600, never over an existing
    // entry). `completion` runs once on the main thread, never inside this call.
    virtual std::shared_ptr<SpeechRenderJob> render(const QString& text, const QString& voiceIdentifier,
                                                    const QString& path, Completion completion) = 0;
};

} // namespace vl::language
