#pragma once

// The text of every file of an agent document made from its gathered content: "recording.md"
// (facts, asks, chapters, displays, frames, clicks and shortcuts, what is missing, transcript),
// the parts moved out of it when it grows large, one text file per frame and "recording.json".
// Writes nothing itself; the job writes the map it returns.
#include "agentdocs/agent_document_content.h"
#include "agentdocs/agent_document_json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace vl::agentdocs {

// "01-02-03-d2": hours, minutes, seconds of the frame's time and its display number.
QString frameFileStem(const PickedFrame& frame);

class AgentDocumentWriter {
public:
    enum class Part { transcript, frames, asks };
    struct Chapter {
        int milliseconds = 0;
        QString title;
        friend bool operator==(const Chapter&, const Chapter&) = default;
    };
    struct DisplayEntry {
        int display = 1;
        FramePixelSize video;
        std::optional<FramePixelSize> frame;
        bool isRead = true;
        friend bool operator==(const DisplayEntry&, const DisplayEntry&) = default;
    };
    using FrameEntry = AgentDocumentJSON::FrameEntry;

    explicit AgentDocumentWriter(AgentDocumentContent content);

    // Relative path to text: "recording.md", "recording.json", moved-out parts and frame texts.
    QMap<QString, QString> files() const;

    QList<Chapter> chapterEntries() const;
    QList<DisplayEntry> displayEntries() const;
    QList<FrameEntry> frameEntries() const;
    QString frameGuidance() const;
    QStringList readingNotes() const;
    AgentDocumentJSON json() const;
    // "recording.md" with the given parts moved out.
    QString document(const QList<Part>& moved) const;
    // The lines of each frame's text file (defused, in reading order), by frame index; none when
    // its text couldn't be read.
    std::optional<QStringList> linesRead(const ReadFrame& frame) const;

    static qint64 estimatedTokens(QStringView text);
    static QString groupedThousands(qint64 number);
    static const QString& evidenceLine();
    // The menu bar's band of a display, as a fraction of its video's height from the top.
    std::optional<double> menuBarBand(int display) const;

private:
    QString chapterList() const;
    QString displayLines() const;
    QString frameList() const;
    QString askList() const;
    QStringList transcriptLines() const;
    QString partFileText(Part part) const;
    std::optional<QString> saidAt(int milliseconds) const;
    bool hasContent(Part part) const;

    AgentDocumentContent m_content;
    QList<AgentDocumentContent::SpokenLine> m_spoken;
    QList<FrameEntry> m_frames;
    // The lines of each read frame's text file, by frame.
    QList<std::optional<QStringList>> m_linesRead;
    // Each rendering of "recording.md" reuses these: defusing dominates the writer's time.
    QStringList m_transcriptLines;
    QString m_frameList;
    QString m_askList;
    QString m_chapterList;
    QString m_displayLines;
    QString m_inputSection;
};

} // namespace vl::agentdocs
