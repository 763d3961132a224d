#pragma once

// Small record types that the store and list tests save and load.
#include "support/coding.h"

#include <QString>

namespace vl::test {

// A record with two required members, so that an entry missing one cannot be decoded.
struct TimerRecord {
    QString id;
    qint64 seconds = 0;

    friend bool operator==(const TimerRecord&, const TimerRecord&) = default;

    static TimerRecord decode(const support::Decoder& decoder)
    {
        return {decoder.decode<QString>(QStringLiteral("id")), decoder.decode<qint64>(QStringLiteral("seconds"))};
    }
    QJsonValue toJson() const
    {
        return support::ObjectEncoder().set(QStringLiteral("seconds"), seconds).set(QStringLiteral("id"), id);
    }
};

} // namespace vl::test
