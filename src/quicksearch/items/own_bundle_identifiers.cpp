#include "quicksearch/items/own_bundle_identifiers.h"

#include "platform/bundle_info.h"

namespace vl::quicksearch {

const QSet<QString>& ownBundleIdentifiers()
{
    static const QSet<QString> identifiers = [] {
        const QString identifier =
            platform::BundleInfo::main().bundleIdentifier().value_or(QStringLiteral("app.vellumet"));
        return QSet<QString>{identifier, identifier + QStringLiteral(".debug")};
    }();
    return identifiers;
}

} // namespace vl::quicksearch
