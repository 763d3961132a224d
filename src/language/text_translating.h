#pragma once

// What the Translate tab asks of a translator: one translation at a time, the latest request
// winning. Every request is answered exactly once, on the main thread, and never inside the call
// that made it: with the text, with a failure, or as cancelled (superseded by a newer request or
// cancelled by its caller), which callers treat as nothing to show.
#include <QString>

#include <functional>
#include <optional>

namespace vl::language {

enum class TranslateFailure {
    unsupportedPair, // this computer cannot translate between the two languages
    notDownloaded,   // it could, once the pair's package is installed
    failed,          // anything else
};

struct TranslateResult {
    std::optional<QString> text;
    std::optional<TranslateFailure> failure;
    bool cancelled = false;

    static TranslateResult translated(QString text) { return {std::move(text), std::nullopt, false}; }
    static TranslateResult failedWith(TranslateFailure failure) { return {std::nullopt, failure, false}; }
    static TranslateResult wasCancelled() { return {std::nullopt, std::nullopt, true}; }

    friend bool operator==(const TranslateResult&, const TranslateResult&) = default;
};

class TextTranslating {
public:
    using Completion = std::function<void(const TranslateResult&)>;

    virtual ~TextTranslating() = default;
    // Translates `text` from one language identifier ("en", "zh-Hans") into another; returns the
    // request's id. A request still waiting is answered as cancelled first.
    virtual quint64 translate(const QString& text, const QString& source, const QString& target,
                              Completion completion) = 0;
    // Answers the request as cancelled when it is still waiting; else nothing.
    virtual void cancel(quint64 id) = 0;
    // Reads again which languages can be translated (the tab calls it when it is shown).
    virtual void refresh() {}
    // Why translation cannot be used at all on this computer; none when it can.
    virtual std::optional<QString> unavailableReason() const { return std::nullopt; }
};

// The translator of a computer that has none: every request fails.
class InertTextTranslator final : public TextTranslating {
public:
    quint64 translate(const QString& text, const QString& source, const QString& target,
                      Completion completion) override;
    void cancel(quint64 id) override { (void)id; }
};

} // namespace vl::language
