#pragma once

// The agent-document and share-link state of one recording as the tab shows it. The services that
// produce them (agent documents, share links) are not in the program yet: until they are, no row
// is ever made and the tab shows neither, but the views and menus already follow them.
#include <QDateTime>
#include <QString>

#include <optional>

namespace vl::screengrabs {

struct AgentDocumentRow {
    enum class Kind { downloading, preparing, unavailable, ready, failed, prepare };
    enum class Step { reading, transcript, screen, chapters, frames, writing };

    Kind kind = Kind::prepare;
    double progress = 0;  // downloading, preparing
    bool cancels = false; // downloading: the download was started for this recording
    Step step = Step::reading;
    QString text; // unavailable: the reason; failed: the message; ready: the document's path

    friend bool operator==(const AgentDocumentRow&, const AgentDocumentRow&) = default;

    // "Reading the recording…"
    static QString statusText(Step step);
};

struct ShareRow {
    enum class Kind { sharing, shared, failed, stopping, share, tooLong };

    Kind kind = Kind::share;
    double progress = 0;               // sharing
    QString link;                      // sharing, shared, failed, stopping: the record's link
    QString failure;                   // failed, stopping: the reason, empty without one
    std::optional<QDateTime> deletesAt; // sharing, shared: when the share is deleted

    friend bool operator==(const ShareRow&, const ShareRow&) = default;

    // "42%": clamped to 0…1, rounded.
    static QString percentText(double fraction);
    QString statusText() const;
};

} // namespace vl::screengrabs
