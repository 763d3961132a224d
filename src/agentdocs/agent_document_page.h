#pragma once

// A finished "recording.md" read back for the program itself: its whole text with the parts the
// writer moved into files put back, and that text as display blocks (title, headings, paragraphs,
// lists, preformatted text) with inline code runs for the ScreenGrabs detail pane. Status pages
// are never taken for documents.
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace vl::agentdocs {

struct AgentDocumentPage {
    struct Run {
        QString text;
        bool isCode = false;
        friend bool operator==(const Run&, const Run&) = default;
    };
    using Line = QList<Run>;
    struct Item {
        QString marker;
        QList<Line> lines;
        friend bool operator==(const Item&, const Item&) = default;
    };
    struct Block {
        enum class Kind { title, heading, paragraph, list, preformatted };
        Kind kind = Kind::paragraph;
        Line runs;
        QList<Item> items;
        QString text;
        friend bool operator==(const Block&, const Block&) = default;
    };

    QList<Block> blocks;
    friend bool operator==(const AgentDocumentPage&, const AgentDocumentPage&) = default;

    // The first line is exactly the document marker.
    static bool isDocumentText(const QString& text);
    // The whole text of the recording.md at `file` with its moved-out parts in place; none for a
    // status page or an unreadable file.
    static std::optional<QString> fullText(const QString& file);
    static std::optional<AgentDocumentPage> parse(const QString& text);

    static Line runs(const QString& line);
    static std::optional<std::pair<QString, QString>> listItem(const QString& line);
    // A moved-out part's text from the agent folder, without its evidence line.
    static std::optional<QString> partText(const QString& agentFolder, const QString& fileName);
    static QString inliningParts(const QString& text, const std::function<std::optional<QString>(const QString&)>& readPart);
};

} // namespace vl::agentdocs
