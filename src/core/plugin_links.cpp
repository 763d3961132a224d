#include "core/plugin_links.h"

#include "core/capability_catalog.h"
#include "support/precondition.h"

namespace vl::core {

namespace {

QUrl siteRootWithPath(const QString& path)
{
    QUrl url(QString::fromLatin1(PluginLinks::siteRoot), QUrl::StrictMode);
    VL_PRECONDITION(url.isValid() && !url.host().isEmpty(), "the product site root must be an absolute address");
    // Set as a decoded path so that a character with a meaning in addresses ("?", "#", "%") in a
    // title stays part of the path segment instead of starting a query or fragment.
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

} // namespace

const QUrl& PluginLinks::pluginsPage()
{
    static const QUrl url = siteRootWithPath(QStringLiteral("/plugins"));
    return url;
}

QUrl PluginLinks::page(Capability capability)
{
    QString segment = CapabilityCatalog::title(capability).toLower();
    segment.replace(QLatin1Char(' '), QLatin1Char('-'));
    return siteRootWithPath(QStringLiteral("/plugins/") + segment + QLatin1Char('/'));
}

} // namespace vl::core
