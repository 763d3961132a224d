#pragma once

// The agent-document and share-link state of one recording as the tab shows it, and the readable
// form of a ready agent document. The services that produce them (agent documents, share links)
// reach the tab through the interfaces of screengrab_agent_share_services.h; without them no row
// is made and the tab shows neither.
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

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

// A kept share of a recording.
struct ShareRecord {
    QString id;
    QString title;
    QString url;         // the link anyone can watch; empty while the server gave none
    QString markdownURL; // the link an agent reads
    std::optional<qint64> videoBytes;
    bool documentLive = false; // the agent document came along
    QString failure;           // the record's last failure, empty without one
    std::optional<QDateTime> deletesAt;

    friend bool operator==(const ShareRecord&, const ShareRecord&) = default;
};

struct ShareRow {
    enum class Kind { sharing, shared, failed, stopping, share, tooLong };

    Kind kind = Kind::share;
    double progress = 0; // sharing
    // sharing, shared, failed, stopping.
    std::optional<ShareRecord> record;
    // failed: why sharing failed; stopping: why stopping failed (empty while it has not).
    QString failure;

    friend bool operator==(const ShareRow&, const ShareRow&) = default;

    std::optional<QDateTime> deletesAt() const { return record ? record->deletesAt : std::nullopt; }
    // "42%": clamped to 0…1, rounded half away from zero.
    static QString percentText(double fraction);
    // The one-line state shown as the "Share link" fact.
    QString statusText() const;
};

// A ready agent document's recording.md as the detail pane shows it.
struct AgentDocumentPage {
    struct Run {
        QString text;
        bool isCode = false;
        friend bool operator==(const Run&, const Run&) = default;
    };
    using Line = std::vector<Run>;
    struct Item {
        QString marker;
        std::vector<Line> lines;
        friend bool operator==(const Item&, const Item&) = default;
    };
    struct Block {
        enum class Kind { title, heading, paragraph, list, preformatted };
        Kind kind = Kind::paragraph;
        Line line;                // title, heading, paragraph
        std::vector<Item> items;  // list
        QString text;             // preformatted; may hold line breaks
        friend bool operator==(const Block&, const Block&) = default;
    };

    std::vector<Block> blocks;
    friend bool operator==(const AgentDocumentPage&, const AgentDocumentPage&) = default;
};

} // namespace vl::screengrabs
