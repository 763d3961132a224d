#include "speech/dictation/dictation_transcript_assembler.h"

#include <QTextBoundaryFinder>

namespace vl::speech {

qsizetype DictationTranscriptAssembler::graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

void DictationTranscriptAssembler::apply(const DictationTranscriptUpdate& update)
{
    if (update.text.trimmed().isEmpty())
        return;
    if (activeUpdate && startsNewUtterance(*activeUpdate, update))
        commit(activeUpdate->text);
    activeUpdate = update;
    if (update.isFinal) {
        commit(update.text);
        activeUpdate.reset();
    }
}

bool DictationTranscriptAssembler::startsNewUtterance(const DictationTranscriptUpdate& active,
                                                      const DictationTranscriptUpdate& update)
{
    if (!active.isTimed())
        return false;
    if (update.isTimed() && active.segmentEnd < update.segmentStart)
        return true;
    return graphemeCount(active.text.trimmed()) > 2 * graphemeCount(update.text.trimmed());
}

void DictationTranscriptAssembler::commit(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    if (!completedSpans.isEmpty() && completedSpans.last() == trimmed)
        return;
    completedSpans.append(trimmed);
}

QString DictationTranscriptAssembler::transcript() const
{
    QStringList pieces = completedSpans;
    if (activeUpdate)
        pieces.append(activeUpdate->text.trimmed());
    pieces.removeAll(QString());
    return pieces.join(QLatin1Char(' ')).trimmed();
}

} // namespace vl::speech
