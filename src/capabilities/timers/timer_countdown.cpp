#include "capabilities/timers/timer_countdown.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vl::timers {

namespace {

const TimerItem* firstRunning(const std::vector<TimerItem>& ordered, int* runningCount)
{
    const TimerItem* first = nullptr;
    int count = 0;
    for (const TimerItem& item : ordered) {
        if (!item.isRunning())
            continue;
        if (!first)
            first = &item;
        ++count;
    }
    if (runningCount)
        *runningCount = count;
    return first;
}

double remainingOf(const TimerItem& running, const QDateTime& now)
{
    return std::max(0.0, secondsBetween(now, std::get<TimerItem::Running>(running.state).endsAt));
}

QString counted(qint64 value, const char* singular, const char* plural)
{
    return QString::number(value) + u' ' + QString::fromLatin1(value == 1 ? singular : plural);
}

} // namespace

QString timerDisplayName(const TimerItem& item)
{
    if (item.name)
        return *item.name;
    return TimerItem::durationText(item.duration) + QStringLiteral(" timer");
}

QString spokenDuration(double seconds)
{
    const qint64 s = std::max<qint64>(0, qint64(std::ceil(seconds)));
    QStringList parts;
    if (s >= 3600)
        parts.append(counted(s / 3600, "hour", "hours"));
    if ((s % 3600) / 60 > 0)
        parts.append(counted((s % 3600) / 60, "minute", "minutes"));
    if (s % 60 > 0 || parts.isEmpty())
        parts.append(counted(s % 60, "second", "seconds"));
    return parts.join(QStringLiteral(", "));
}

CountdownTexts countdownTexts(const std::vector<TimerItem>& ordered, const QDateTime& now)
{
    int running = 0;
    const TimerItem* first = firstRunning(ordered, &running);
    if (!first)
        return {};
    const double remaining = remainingOf(*first, now);
    const int others = running - 1;
    QString title = TimerItem::countdownText(remaining);
    QString spoken = timerDisplayName(*first) + QStringLiteral(", ") + spokenDuration(remaining) + QStringLiteral(" left");
    if (others > 0) {
        title += QStringLiteral(" +") + QString::number(others);
        spoken += QStringLiteral(", and ") + QString::number(others) + QStringLiteral(" more ")
            + (others == 1 ? QStringLiteral("timer") : QStringLiteral("timers"));
    }
    return {title, spoken};
}

std::optional<QDateTime> nextCountdownRefresh(const std::vector<TimerItem>& ordered, const QDateTime& now)
{
    const TimerItem* first = firstRunning(ordered, nullptr);
    if (!first)
        return std::nullopt;
    const double remaining = remainingOf(*first, now);
    const double fraction = remaining - std::floor(remaining);
    return addingSeconds(now, fraction > 0 ? fraction + 0.01 : 1.01);
}

} // namespace vl::timers
