#pragma once

// The version of a release: names, orders and filters the release notes that ship with the
// application. Ordered as Semantic Versioning 2.0.0 precedence, with cores padded with zeros
// (1.2 equals 1.2.0) and a leading sign tolerated in numbers. A "-dev.N" suffix is cut off.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace vl::maintenance {

struct ReleaseVersion {
    std::vector<qint64> core; // at least one number
    QStringList prerelease;
    QString description; // the parsed text without its development suffix

    static std::optional<ReleaseVersion> parse(QStringView text);

    // Equality is the ordering's: the description takes no part in it.
    friend bool operator<(const ReleaseVersion& a, const ReleaseVersion& b);
    friend bool operator>(const ReleaseVersion& a, const ReleaseVersion& b) { return b < a; }
    friend bool operator<=(const ReleaseVersion& a, const ReleaseVersion& b) { return !(b < a); }
    friend bool operator>=(const ReleaseVersion& a, const ReleaseVersion& b) { return !(a < b); }
    friend bool operator==(const ReleaseVersion& a, const ReleaseVersion& b) { return !(a < b) && !(b < a); }
};

} // namespace vl::maintenance
