#pragma once

// Where a copy came from. A writer that names itself on the clipboard comes first; then the
// program the desktop names as the owner of the contents (on X11, the process of the selection
// owner's window), whatever window is in front. Without either, the front application: the
// history may notice a copy only a moment later, when the user may already have switched windows,
// so the tracker keeps the front application of the last two ticks and attributes a copy to the
// one the user just left when the front changed within a second. The page domain comes from the
// address types browsers add to a copy.
#include "capabilities/clipboard/clipboard_entry.h"
#include "platform/pasteboard/pasteboard_item.h"
#include "platform/workspace/running_application.h"

#include <functional>
#include <optional>

namespace vl::clipboard {

struct ClipboardSourceAppReader {
    std::function<std::optional<ClipboardSourceApp>()> frontmost;
    std::function<std::optional<ClipboardSourceApp>(const QString& identifier)> application;
    // Seconds since an arbitrary fixed moment, monotonic.
    std::function<double()> uptime;
};

class ClipboardSourceTracker {
public:
    struct Sample {
        std::optional<ClipboardSourceApp> app;
        double uptime = 0;
        friend bool operator==(const Sample&, const Sample&) = default;
    };

    explicit ClipboardSourceTracker(ClipboardSourceAppReader reader);

    const std::optional<Sample>& latest() const { return m_latest; }
    const std::optional<Sample>& previous() const { return m_previous; }

    void forgetSamples();
    void recordSample();
    std::optional<ClipboardSourceApp> sourceApp(const platform::PasteboardItem& item,
                                                const std::optional<platform::RunningApplication>& owner = {}) const;
    // The stored form of a running application; none when it has no name.
    static std::optional<ClipboardSourceApp> sourceAppOf(const platform::RunningApplication& application);
    static std::optional<QString> sourceDomain(const platform::PasteboardItem& item);
    // The app of the two samples a copy is attributed to.
    static std::optional<ClipboardSourceApp> sampledApp(const std::optional<Sample>& latest,
                                                        const std::optional<Sample>& previous);

    // The query begins a word of the text (case ignored): at its start, after a character that
    // is neither letter nor digit, at a lower-to-upper-case hump or at a digit-to-letter change.
    static bool matchesAtWordStart(const QString& query, const QString& text);
    // The lower-cased query begins the domain or a tail of it after a dot, other than its public
    // suffix; a tail starting at "www" counts only for queries of more than four characters.
    static bool domainMatches(const QString& query, const QString& domain);

private:
    ClipboardSourceAppReader m_reader;
    std::optional<Sample> m_latest;
    std::optional<Sample> m_previous;
};

} // namespace vl::clipboard
