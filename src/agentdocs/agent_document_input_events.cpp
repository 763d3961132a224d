#include "agentdocs/agent_document_input_events.h"

#include "agentdocs/agent_document_json.h"
#include "agentdocs/agent_document_times.h"
#include "agentdocs/text_defusing.h"
#include "core/shortcut_display.h"
#include "foundation/clamped_milliseconds.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <tuple>

namespace vl::agentdocs {

namespace {

using Track = AgentDocumentContent::InputTrack;

QString buttonName(Track::Button button)
{
    switch (button) {
    case Track::Button::left:
        return QStringLiteral("left");
    case Track::Button::right:
        return QStringLiteral("right");
    case Track::Button::other:
        return QStringLiteral("other");
    }
    return {};
}

QString kindName(AgentDocumentInputEvent::Kind kind)
{
    switch (kind) {
    case AgentDocumentInputEvent::Kind::click:
        return QStringLiteral("click");
    case AgentDocumentInputEvent::Kind::drag:
        return QStringLiteral("drag");
    case AgentDocumentInputEvent::Kind::shortcut:
        return QStringLiteral("shortcut");
    }
    return {};
}

QString fileReference(const Track& track)
{
    return QStringLiteral("`../") + track.file + QStringLiteral("`");
}

const QString inputFormat = QStringLiteral(
    "Times are seconds on the video's clock, from its first frame, with pauses left out. Positions are the video's "
    "pixels from its top left, and can fall outside it when the pointer was outside what was recorded. `pointer` is "
    "`[time, x, y]`, sampled at the video's frame rate. Each of `clicks` has `time`, `x`, `y`, `button` (`left`, "
    "`right`, or `other`), and `phase` (`down` or `up`). Each of `shortcuts` has `time`, `keys`, and for common ones "
    "a `name`. `clicksSaved` or `shortcutsSaved` is false when clicks or shortcuts weren't saved.");

} // namespace

int AgentDocumentInputEvent::position(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int(std::clamp(std::round(value), -1000000.0, 1000000.0));
}

QList<AgentDocumentInputEvent> AgentDocumentInputEvent::events(const Track& track)
{
    QList<AgentDocumentInputEvent> made;
    if (track.clicksSaved) {
        QList<Track::Click> clicks = track.clicks;
        std::stable_sort(clicks.begin(), clicks.end(),
                         [](const Track::Click& a, const Track::Click& b) { return a.time < b.time; });
        std::map<Track::Button, qsizetype> open;
        for (const Track::Click& click : clicks) {
            if (click.phase == Track::Phase::down) {
                AgentDocumentInputEvent event;
                event.seconds = click.time;
                event.display = track.display;
                event.kind = Kind::click;
                event.button = buttonName(click.button);
                event.x = position(click.x);
                event.y = position(click.y);
                open[click.button] = made.size();
                made.append(event);
                continue;
            }
            const auto press = open.find(click.button);
            if (press == open.end())
                continue;
            AgentDocumentInputEvent& event = made[press->second];
            open.erase(press);
            if (std::hypot(click.x - *event.x, click.y - *event.y) >= 10) {
                event.kind = Kind::drag;
                event.toX = position(click.x);
                event.toY = position(click.y);
            }
        }
    }
    if (track.shortcutsSaved) {
        for (const Track::Shortcut& shortcut : track.shortcuts) {
            AgentDocumentInputEvent event;
            event.seconds = shortcut.time;
            event.display = track.display;
            event.kind = Kind::shortcut;
            event.keys = cleanTextUnlimited(shortcut.keys.join(QString()));
            // A global scope: the track recorded the keys themselves, its Command being Super.
            event.shownKeys = cleanTextUnlimited(core::ShortcutDisplay::text(shortcut.keys, core::ShortcutScope::global));
            if (shortcut.name) {
                const QString name = cleanText(*shortcut.name, 40);
                if (!name.isEmpty())
                    event.name = name;
            }
            made.append(event);
        }
    }
    QList<qsizetype> order(made.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&made](qsizetype a, qsizetype b) { return made.at(a).seconds < made.at(b).seconds; });
    QList<AgentDocumentInputEvent> sorted;
    for (const qsizetype index : order)
        sorted.append(made.at(index));
    return sorted;
}

QString AgentDocumentInputEvent::text() const
{
    QString buttonText = button.value_or(QString());
    if (buttonText == QLatin1String("other"))
        buttonText = QStringLiteral("other-button");
    const auto number = [](const std::optional<int>& value) { return QString::number(value.value_or(0)); };
    switch (kind) {
    case Kind::click:
        return buttonText + QStringLiteral(" click at ") + number(x) + QStringLiteral(", ") + number(y);
    case Kind::drag:
        return buttonText + QStringLiteral(" drag from ") + number(x) + QStringLiteral(", ") + number(y)
               + QStringLiteral(" to ") + number(toX) + QStringLiteral(", ") + number(toY);
    case Kind::shortcut:
        return QStringLiteral("pressed ") + shownKeys.value_or(keys.value_or(QString()))
               + (name ? QStringLiteral(" (") + *name + QStringLiteral(")") : QString());
    }
    return {};
}

QJsonObject AgentDocumentInputEvent::toJson() const
{
    QJsonObject object{{QStringLiteral("seconds"), seconds},
                       {QStringLiteral("display"), display},
                       {QStringLiteral("kind"), kindName(kind)}};
    if (button)
        object.insert(QStringLiteral("button"), *button);
    if (x)
        object.insert(QStringLiteral("x"), *x);
    if (y)
        object.insert(QStringLiteral("y"), *y);
    if (toX)
        object.insert(QStringLiteral("toX"), *toX);
    if (toY)
        object.insert(QStringLiteral("toY"), *toY);
    if (keys)
        object.insert(QStringLiteral("keys"), *keys);
    if (name)
        object.insert(QStringLiteral("name"), *name);
    return object;
}

QList<ShownInputTrack> shownInputEvents(const QList<Track>& tracks)
{
    QList<QList<AgentDocumentInputEvent>> all;
    std::vector<std::tuple<double, qsizetype, qsizetype>> entries;
    for (qsizetype t = 0; t < tracks.size(); ++t) {
        all.append(AgentDocumentInputEvent::events(tracks.at(t)));
        for (qsizetype e = 0; e < all.last().size(); ++e)
            entries.emplace_back(all.last().at(e).seconds, t, e);
    }
    std::sort(entries.begin(), entries.end());
    QList<int> counts(tracks.size(), 0);
    for (std::size_t i = 0; i < entries.size() && i < std::size_t(shownInputEventLimit); ++i)
        ++counts[std::get<1>(entries[i])];
    QList<ShownInputTrack> shown;
    for (qsizetype t = 0; t < tracks.size(); ++t)
        shown.append({tracks.at(t), all.at(t).mid(0, counts.at(t)), int(all.at(t).size() - counts.at(t))});
    return shown;
}

QString inputSection(const QList<Track>& tracks)
{
    const QList<ShownInputTrack> shown = shownInputEvents(tracks);
    const bool more = std::any_of(shown.begin(), shown.end(), [](const ShownInputTrack& s) { return s.moreInFile > 0; });
    QStringList blocks;
    blocks.append(QStringLiteral("Each display's clicks, shortcuts, and pointer path are in a JSON file beside its video. ")
                  + (more ? QStringLiteral("The first ") + QString::number(shownInputEventLimit) + QStringLiteral(" are")
                          : QStringLiteral("All of them are"))
                  + QStringLiteral(" listed here: times on the video's clock, positions in its pixels."));
    for (const ShownInputTrack& track : shown) {
        QStringList lines;
        lines.append(QStringLiteral("Display ") + QString::number(track.track.display) + QStringLiteral(", ")
                     + fileReference(track.track) + QStringLiteral(": ")
                     + AgentDocumentJSON::savedPhrase(track.track.clicksSaved, track.track.shortcutsSaved)
                     + QStringLiteral("."));
        for (const AgentDocumentInputEvent& event : track.events) {
            const int milliseconds = std::isfinite(event.seconds) && event.seconds > 0
                                         ? foundation::clampedMilliseconds(event.seconds)
                                         : 0;
            lines.append(QStringLiteral("- ") + tenthsClockText(milliseconds) + QStringLiteral(" ") + event.text());
        }
        if (track.moreInFile >= 1)
            lines.append(QStringLiteral("- And ") + groupedCount(track.moreInFile) + QStringLiteral(" more in ")
                         + fileReference(track.track) + QStringLiteral("."));
        if (track.events.isEmpty() && track.moreInFile == 0 && (track.track.clicksSaved || track.track.shortcutsSaved))
            lines.append(QStringLiteral("- No clicks or shortcuts."));
        blocks.append(lines.join(QLatin1Char('\n')));
    }
    blocks.append(inputFormat);
    return blocks.join(QStringLiteral("\n\n"));
}

} // namespace vl::agentdocs
