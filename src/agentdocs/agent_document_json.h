#pragma once

// The machine-readable form of an agent document, stored as "recording.json" beside
// "recording.md": every fact, chapter, frame, input track and spoken line in fields, with short
// guidance texts on reading times, positions and paths. Only ever written.
#include "agentdocs/agent_document_content.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vl::agentdocs {

class AgentDocumentJSON {
public:
    // What the Markdown writer decided and the JSON form repeats.
    struct ChapterEntry {
        int milliseconds = 0;
        QString title;
    };
    struct FrameEntry {
        PickedFrame frame;
        // "frames/…" paths, relative to the agent folder.
        QString image;
        std::optional<QString> textFile;
        int linesRead = 0;
        std::optional<QString> said;
        std::optional<QString> onScreen;
    };
    // One input track with the events the document lists (already in their JSON form) and how
    // many more its file holds.
    struct ShownInputTrack {
        AgentDocumentContent::InputTrack track;
        QJsonArray events;
        int moreInFile = 0;
    };
    struct Sources {
        AgentDocumentContent content;
        QList<ChapterEntry> chapters;
        QList<FrameEntry> frames;
        QList<ShownInputTrack> inputs;
    };

    static AgentDocumentJSON make(const Sources& sources);
    // Pretty-printed, keys sorted, slashes unescaped, valid UTF-8, one final line feed.
    QString text() const;

    QJsonObject object;

    // The notice sentences at the head of every agent document.
    static QStringList notices(const AgentDocumentContent& content);
    // How the frames were chosen.
    static QString framesChosen(const AgentDocumentContent& content);
    // The saved phrase of an input track's two flags.
    static QString savedPhrase(bool clicksSaved, bool shortcutsSaved);
};

} // namespace vl::agentdocs
