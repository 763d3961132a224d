#include "capabilities/timers/timer_item.h"

#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vl::timers {

namespace {

const QString runningKey = QStringLiteral("running");
const QString pausedKey = QStringLiteral("paused");
const QString finishedKey = QStringLiteral("finished");

} // namespace

double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

QDateTime addingSeconds(const QDateTime& date, double seconds)
{
    return date.addMSecs(qint64(std::llround(seconds * 1000.0)));
}

void TimerItem::togglePause(const QDateTime& now)
{
    if (const auto* running = std::get_if<Running>(&state)) {
        state = Paused{std::max(0.0, secondsBetween(now, running->endsAt))};
    } else if (const auto* paused = std::get_if<Paused>(&state)) {
        state = Running{addingSeconds(now, paused->remaining)};
    }
}

QString TimerItem::durationText(double seconds)
{
    const qint64 s = qint64(std::llround(seconds));
    QStringList parts;
    if (s >= 3600)
        parts.append(QString::number(s / 3600) + QStringLiteral(" hr"));
    if ((s % 3600) / 60 >= 1)
        parts.append(QString::number((s % 3600) / 60) + QStringLiteral(" min"));
    if (s % 60 >= 1)
        parts.append(QString::number(s % 60) + QStringLiteral(" sec"));
    return parts.isEmpty() ? QStringLiteral("0 sec") : parts.join(u' ');
}

QString TimerItem::countdownText(double seconds)
{
    const qint64 s = qint64(std::ceil(seconds));
    const qint64 minutes = (s % 3600) / 60;
    const qint64 secs = s % 60;
    if (s < 3600)
        return QStringLiteral("%1:%2").arg(minutes).arg(secs, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(minutes, 2, 10, QLatin1Char('0')).arg(secs, 2, 10, QLatin1Char('0'));
}

QString TimerItem::finishedText(const QDateTime& date, const QDateTime& now, const QTimeZone& zone,
                                const QLocale& locale)
{
    const QDateTime local = date.toTimeZone(zone);
    const QDateTime localNow = now.toTimeZone(zone);
    const QString time = locale.toString(local.time(), QLocale::ShortFormat);
    if (local.date() == localNow.date())
        return QStringLiteral("at ") + time;
    const QDateTime dayBefore = localNow.addDays(-1);
    if (dayBefore.isValid() && local.date() == dayBefore.date())
        return QStringLiteral("yesterday at ") + time;
    return QStringLiteral("on ") + locale.toString(local.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(" at ")
        + time;
}

QJsonValue encodeTimerState(const TimerItem::State& state)
{
    support::ObjectEncoder payload;
    QString key;
    if (const auto* running = std::get_if<TimerItem::Running>(&state)) {
        key = runningKey;
        payload.set(QStringLiteral("endsAt"), running->endsAt);
    } else if (const auto* paused = std::get_if<TimerItem::Paused>(&state)) {
        key = pausedKey;
        payload.set(QStringLiteral("remaining"), paused->remaining);
    } else {
        const auto& finished = std::get<TimerItem::Finished>(state);
        key = finishedKey;
        payload.set(QStringLiteral("at"), finished.at).set(QStringLiteral("seen"), finished.seen);
    }
    return support::ObjectEncoder().setValue(key, payload.object());
}

TimerItem::State decodeTimerState(const support::Decoder& decoder)
{
    const QJsonObject object = decoder.object();
    int known = 0;
    for (const QString& key : {runningKey, pausedKey, finishedKey})
        known += object.contains(key) ? 1 : 0;
    if (known != 1)
        decoder.fail(support::DecodingError::Category::typeMismatch,
                     QStringLiteral("Invalid number of keys found, expected one."));
    if (object.contains(runningKey))
        return TimerItem::Running{decoder.member(runningKey).decode<QDateTime>(QStringLiteral("endsAt"))};
    if (object.contains(pausedKey))
        return TimerItem::Paused{decoder.member(pausedKey).decode<double>(QStringLiteral("remaining"))};
    const support::Decoder finished = decoder.member(finishedKey);
    return TimerItem::Finished{finished.decode<QDateTime>(QStringLiteral("at")),
                               finished.decode<bool>(QStringLiteral("seen"))};
}

QJsonValue TimerItem::toJson() const
{
    return support::ObjectEncoder()
        .set(QStringLiteral("duration"), duration)
        .set(QStringLiteral("id"), id)
        .setIfPresent(QStringLiteral("name"), name)
        .setValue(QStringLiteral("state"), encodeTimerState(state));
}

TimerItem TimerItem::decode(const support::Decoder& decoder)
{
    TimerItem item;
    item.id = decoder.decode<QUuid>(QStringLiteral("id"));
    item.name = decoder.decodeIfPresent<QString>(QStringLiteral("name"));
    item.duration = decoder.decode<double>(QStringLiteral("duration"));
    item.state = decodeTimerState(decoder.member(QStringLiteral("state")));
    return item;
}

} // namespace vl::timers
