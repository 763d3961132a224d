#pragma once

// The application's own change log: one Markdown file of release notes per release, named "v"
// and the version with the extension "md", in the folder "ReleaseNotes" of the application's
// resources (share/vellumet beside the executable). Newest first, never newer than the running
// build. Nothing here reports an error: what cannot be read is left out.
#include "app/updates/release_versions.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace vl::platform {
class BundleInfo;
}

namespace vl::app {

class Changelog {
public:
    Changelog() = delete;

    struct Entry {
        QString version; // the description of the release's version
        QString notes;   // the release notes' Markdown text

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // The releases in the folder whose version is not newer than the limit, newest first;
    // releases of equal versions keep their listing order.
    static std::vector<Entry> read(const QString& folder, const std::optional<ReleaseVersion>& limit);
    // read() of the resources' "ReleaseNotes" folder, limited to the bundle's short version (no
    // limit when it is missing or does not parse).
    static std::vector<Entry> load(const platform::BundleInfo& bundle, const QString& resourcesFolder);
    // The bundle's short version as parsed, without development suffix; none when missing or
    // unparsable.
    static std::optional<QString> versionDescription(const platform::BundleInfo& bundle);

    // Notes as this build has them. A list item that ends its first line with the comment
    // "<!-- capability: <key> -->" (the capability's stored key) describes that capability: it
    // stays, without the comment, when `isBuilt(key)` holds; else it goes (with the lines that
    // continue it), and a closing section "Not in this build" names each capability it described
    // by its bold name.
    static QString notesForBuild(const QString& notes, const std::function<bool(const QString& key)>& isBuilt);

    // Computed once per process, thread-safe: the running application's releases (their notes as
    // this build has them) and version.
    static const std::vector<Entry>& releases();
    static const std::optional<QString>& installedVersion();
    // The public change-log page with every release.
    static QUrl webPage();
    // "<application folder>/share/vellumet".
    static QString resourcesFolder();
};

} // namespace vl::app
