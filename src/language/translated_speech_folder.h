#pragma once

// The folder rendered speech goes to. It is the user's own: "TranslatedAudio" in "Vellumet" of
// $XDG_RUNTIME_DIR, or of the cache folder when there is no runtime folder, each level made 0700.
// A shared temporary folder would let another user read the spoken translations or plant the
// folder (or a link) first, so a level that is a link or is not ours is refused.
#include <QString>

#include <optional>

namespace vl::language {

struct TranslatedSpeechFolder {
    // The folder for this user: from $XDG_RUNTIME_DIR, else from `cacheFolder` (the product's
    // cache folder, which already names the product).
    static QString standardPath(const QString& runtimeFolder, const QString& cacheFolder);
    static QString standardPath();

    // Makes the folder (and its parent) when missing, 0700; none when a level is a link, not a
    // folder, not ours or cannot be made.
    static std::optional<QString> prepare(const QString& path);
    // Removes the ".wav" files a run left there; other entries stay.
    static void removeRenderedFiles(const QString& path);
};

} // namespace vl::language
