#pragma once

// Addresses of the product's web pages about plugins, opened from the settings window.
#include "core/capability.h"

#include <QUrl>

namespace vl::core {

class PluginLinks {
public:
    PluginLinks() = delete;

    // Scheme and host of the product's web site; the page paths are built under it.
    static constexpr const char* siteRoot = "https://vellumet.app";

    // The page listing all plugins: the site root and "/plugins". Built once.
    static const QUrl& pluginsPage();
    // One plugin's page: "/plugins/" + its title in lower case with every space made "-", then
    // "/". The capability must be registered in the catalogue.
    static QUrl page(Capability capability);
};

} // namespace vl::core
