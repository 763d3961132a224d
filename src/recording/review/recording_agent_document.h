#pragma once
// What a review asks about agent documents and share links, as closures the flow hands in (the
// review itself knows neither service), and the request a review may end with.
#include <QString>

#include <functional>
#include <optional>

namespace vl::recording {

// The share state of a recording as the review shows it.
struct RecordingShareRow {
    enum class Kind { sharing, shared, failed, stopping, share, tooLong };
    Kind kind = Kind::share;
    // sharing: 0...1.
    double progress = 0;
    // failed, and stopping after a failed stop: the failure's short text.
    std::optional<QString> failure;
    friend bool operator==(const RecordingShareRow&, const RecordingShareRow&) = default;
};

// Main thread only. Every closure takes the take folder.
struct RecordingAgentDocument {
    bool isOffered = false;
    std::function<std::optional<QString>(const QString& folder)> refusal;
    std::function<bool(const QString& folder)> isReady;
    std::function<bool(const QString& folder)> isUnderWay;
    std::function<bool(const QString& folder)> asksForSpeechModel;
    // The folder and the kept length in seconds.
    std::function<std::optional<RecordingShareRow>(const QString& folder, double keptSeconds)> shareRow;
    std::function<bool(const QString& folder)> asksForSpeechModelToShare;

    // No agent documents, no share links.
    static RecordingAgentDocument inert()
    {
        RecordingAgentDocument hooks;
        hooks.isOffered = false;
        hooks.refusal = [](const QString&) { return std::optional<QString>(); };
        hooks.isReady = [](const QString&) { return false; };
        hooks.isUnderWay = [](const QString&) { return false; };
        hooks.asksForSpeechModel = [](const QString&) { return false; };
        hooks.shareRow = [](const QString&, double) { return std::optional<RecordingShareRow>(); };
        hooks.asksForSpeechModelToShare = [](const QString&) { return false; };
        return hooks;
    }
};

struct RecordingAgentRequest {
    enum class Kind { prepare, shareLink, copyPath };
    Kind kind = Kind::prepare;
    // prepare and shareLink: the user agreed to download the speech model first.
    bool downloadsModel = false;

    static RecordingAgentRequest prepare(bool downloadsModel) { return {Kind::prepare, downloadsModel}; }
    static RecordingAgentRequest shareLink(bool downloadsModel) { return {Kind::shareLink, downloadsModel}; }
    static RecordingAgentRequest copyPath() { return {Kind::copyPath, false}; }
    friend bool operator==(const RecordingAgentRequest&, const RecordingAgentRequest&) = default;
};

} // namespace vl::recording
