#pragma once

// The clicks, drags and shortcuts an agent document lists from each display's input track: presses
// paired with their releases, the first 40 across all displays picked, each described in one line,
// and the document's input section that points to the files for the rest.
#include "agentdocs/agent_document_content.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace vl::agentdocs {

struct AgentDocumentInputEvent {
    enum class Kind { click, drag, shortcut };
    double seconds = 0;
    int display = 1;
    Kind kind = Kind::click;
    std::optional<QString> button;
    std::optional<int> x;
    std::optional<int> y;
    std::optional<int> toX;
    std::optional<int> toY;
    // The keycaps as the input track stores them ("⌃S"); the JSON form keeps them so.
    std::optional<QString> keys;
    // The same keys as Linux writes them ("Ctrl+S"), for the lines people and agents read.
    std::optional<QString> shownKeys;
    std::optional<QString> name;

    friend bool operator==(const AgentDocumentInputEvent&, const AgentDocumentInputEvent&) = default;

    // One line: "left click at 10, 20", "right drag from … to …", "pressed Ctrl+S (Save)".
    QString text() const;
    // Absent fields are left out.
    QJsonObject toJson() const;

    // The events of one track in time order.
    static QList<AgentDocumentInputEvent> events(const AgentDocumentContent::InputTrack& track);
    // A coordinate in whole pixels: non-finite as 0, halves away from zero, within ±1,000,000.
    static int position(double value);
};

struct ShownInputTrack {
    AgentDocumentContent::InputTrack track;
    QList<AgentDocumentInputEvent> events;
    int moreInFile = 0;
    friend bool operator==(const ShownInputTrack&, const ShownInputTrack&) = default;
};

// How many events the document lists across all displays.
constexpr int shownInputEventLimit = 40;

QList<ShownInputTrack> shownInputEvents(const QList<AgentDocumentContent::InputTrack>& tracks);
// The body of "## Clicks and shortcuts".
QString inputSection(const QList<AgentDocumentContent::InputTrack>& tracks);

} // namespace vl::agentdocs
