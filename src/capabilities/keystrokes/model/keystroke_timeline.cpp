#include "capabilities/keystrokes/model/keystroke_timeline.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace vl::keystrokes {

namespace {

double secondsBetween(const QDateTime& earlier, const QDateTime& later)
{
    return static_cast<double>(earlier.msecsTo(later)) / 1000.0;
}

QDateTime plusSeconds(const QDateTime& date, double seconds)
{
    return date.addMSecs(static_cast<qint64>(seconds * 1000.0 + (seconds >= 0 ? 0.5 : -0.5)));
}

// The last `count` grapheme clusters of the text.
QString lastGraphemes(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    int clusters = 0;
    qsizetype position = text.size();
    while (clusters < count) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous < 0)
            break;
        if (previous == position)
            continue;
        position = previous;
        ++clusters;
    }
    return text.mid(position);
}

} // namespace

void KeystrokeTimeline::removeExpired(const QDateTime& now, double linger)
{
    std::erase_if(entries, [&](const Entry& entry) { return secondsBetween(entry.lastPress, now) >= linger; });
    std::erase_if(clicks, [&](const Click& click) { return secondsBetween(click.time, now) >= clickLife; });
}

void KeystrokeTimeline::record(const QStringList& modifierCaps, const QString& key, bool isShortcut,
                               const std::optional<QString>& name, const QDateTime& now, double linger)
{
    removeExpired(now, linger);
    const std::size_t before = entries.size();
    bool appended = false;
    if (isShortcut) {
        QStringList caps = modifierCaps;
        caps.append(key);
        const QString text = caps.join(QLatin1Char('+'));
        if (!entries.empty() && !entries.back().isTyping && entries.back().text == text) {
            entries.back().count += 1;
            entries.back().lastPress = now;
        } else {
            ++nextID;
            entries.push_back(Entry{nextID, caps, text, name, 1, false, now});
            appended = true;
        }
    } else {
        if (!entries.empty() && entries.back().isTyping
            && secondsBetween(entries.back().lastPress, now) <= typingJoinWindow) {
            Entry& run = entries.back();
            run.text = lastGraphemes(run.text + key, longestTypingRun);
            run.keycaps = QStringList{run.text};
            run.lastPress = now;
        } else {
            ++nextID;
            entries.push_back(Entry{nextID, QStringList{key}, key, std::nullopt, 1, true, now});
            appended = true;
        }
    }
    if (appended && before >= entriesKept)
        entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(entriesKept));
}

void KeystrokeTimeline::addClick(const QDateTime& now, QPointF location)
{
    std::erase_if(clicks, [&](const Click& click) { return secondsBetween(click.time, now) >= clickLife; });
    ++nextID;
    clicks.push_back(Click{nextID, location, now});
}

std::optional<QDateTime> KeystrokeTimeline::nextDeadline(double linger) const
{
    std::optional<QDateTime> earliest;
    auto consider = [&](const QDateTime& deadline) {
        if (!earliest || deadline < *earliest)
            earliest = deadline;
    };
    for (const Entry& entry : entries)
        consider(plusSeconds(entry.lastPress, linger));
    for (const Click& click : clicks)
        consider(plusSeconds(click.time, clickLife));
    return earliest;
}

} // namespace vl::keystrokes
