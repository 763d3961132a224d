#include "capabilities/screengrabs/tab/screengrab_item_rows.h"

#include <QLocale>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace vl::screengrabs {

QString AgentDocumentRow::statusText(Step step)
{
    static const QStringList phrases = {
        QStringLiteral("reading the recording"), QStringLiteral("writing the transcript"),
        QStringLiteral("reading the screen"),    QStringLiteral("finding the chapters"),
        QStringLiteral("picking the frames"),    QStringLiteral("writing the document"),
    };
    QString phrase = phrases.value(int(step));
    if (!phrase.isEmpty())
        phrase[0] = phrase[0].toUpper();
    return phrase + QStringLiteral("…");
}

QString ShareRow::percentText(double fraction)
{
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    return QString::number(qint64(std::round(clamped * 100))) + u'%';
}

QString ShareRow::statusText() const
{
    QString place;
    if (record) {
        const QUrl url(record->url);
        // A server on a port of its own is reached there: the port is part of the link.
        place = url.host() + (url.port() >= 0 ? u':' + QString::number(url.port()) : QString()) + url.path();
    }
    switch (kind) {
    case Kind::sharing:
        return place + QStringLiteral(" · Uploading ") + percentText(progress);
    case Kind::shared: {
        QStringList parts;
        if (!place.isEmpty())
            parts << place;
        if (record && record->videoBytes)
            parts << QLocale().formattedDataSize(*record->videoBytes, 1, QLocale::DataSizeSIFormat);
        if (record && record->documentLive)
            parts << QStringLiteral("with agent document");
        else if (record && !record->failure.isEmpty())
            parts << QStringLiteral("agent document didn’t upload");
        return parts.join(QStringLiteral(" · "));
    }
    case Kind::failed:
        return QStringLiteral("Couldn’t share: ") + failure + u'.';
    case Kind::stopping:
        return failure.isEmpty() ? QStringLiteral("Stopping sharing…")
                                 : QStringLiteral("Couldn’t stop sharing: ") + failure + u'.';
    case Kind::share:
        return QStringLiteral("Not shared");
    case Kind::tooLong:
        return QStringLiteral("Over 20 minutes");
    }
    return {};
}

} // namespace vl::screengrabs
