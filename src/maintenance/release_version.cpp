#include "maintenance/release_version.h"

#include <algorithm>

namespace vl::maintenance {

namespace {

// A decimal integer with an optional leading sign and nothing else; none on overflow.
std::optional<qint64> decimal(const QString& text)
{
    qsizetype start = 0;
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')))
        start = 1;
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<ReleaseVersion> ReleaseVersion::parse(QStringView text)
{
    const qsizetype devSuffix = text.indexOf(u"-dev.");
    const QString kept = (devSuffix < 0 ? text : text.first(devSuffix)).toString();

    QStringList pieces;
    const qsizetype dash = kept.indexOf(QLatin1Char('-'));
    if (dash < 0) {
        pieces.append(kept);
    } else {
        pieces.append(kept.first(dash));
        pieces.append(kept.mid(dash + 1));
    }
    pieces.removeAll(QString());
    if (pieces.isEmpty())
        return std::nullopt;

    ReleaseVersion version;
    version.description = kept;
    const QStringList numbers = pieces.first().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (numbers.isEmpty())
        return std::nullopt;
    for (const QString& number : numbers) {
        const auto value = decimal(number);
        if (!value)
            return std::nullopt;
        version.core.push_back(*value);
    }
    if (pieces.size() > 1)
        version.prerelease = pieces.at(1).split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return version;
}

bool operator<(const ReleaseVersion& a, const ReleaseVersion& b)
{
    const size_t length = std::max(a.core.size(), b.core.size());
    for (size_t i = 0; i < length; ++i) {
        const qint64 left = i < a.core.size() ? a.core[i] : 0;
        const qint64 right = i < b.core.size() ? b.core[i] : 0;
        if (left != right)
            return left < right;
    }
    if (a.prerelease.isEmpty())
        return false;
    if (b.prerelease.isEmpty())
        return true;
    for (qsizetype i = 0;; ++i) {
        if (i == a.prerelease.size())
            return a.prerelease.size() < b.prerelease.size();
        if (i == b.prerelease.size())
            return false;
        const QString& left = a.prerelease.at(i);
        const QString& right = b.prerelease.at(i);
        if (left == right)
            continue;
        const auto leftNumber = decimal(left);
        const auto rightNumber = decimal(right);
        if (leftNumber && rightNumber)
            return *leftNumber < *rightNumber;
        if (leftNumber)
            return true;
        if (rightNumber)
            return false;
        return left < right;
    }
}

} // namespace vl::maintenance
