#pragma once

// Turns the recogniser's stream of partial, new-utterance and final results for one recording
// into one transcript: finished utterances are kept, the one being revised is replaced, a new
// utterance is told by its timing or by a much shorter text, repeats are dropped, and everything
// is joined with single spaces. A plain value; its owner starts every transcription with a new one.
#include <QList>
#include <QString>

#include <optional>

namespace vl::speech {

struct DictationTranscriptUpdate {
    QString text;
    double segmentStart = 0;
    double segmentEnd = 0;
    bool isFinal = false;

    bool isTimed() const { return segmentStart < segmentEnd && segmentEnd > 0; }
    friend bool operator==(const DictationTranscriptUpdate&, const DictationTranscriptUpdate&) = default;
};

struct DictationTranscriptAssembler {
    QList<QString> completedSpans;
    std::optional<DictationTranscriptUpdate> activeUpdate;

    void apply(const DictationTranscriptUpdate& update);
    QString transcript() const;
    void commit(const QString& text);
    static bool startsNewUtterance(const DictationTranscriptUpdate& active, const DictationTranscriptUpdate& update);
    // Length in user-perceived characters.
    static qsizetype graphemeCount(const QString& text);
};

} // namespace vl::speech
