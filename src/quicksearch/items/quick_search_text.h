#pragma once

// What a tab content hands the panel to copy or paste a text, or to open an image in the
// screenshot editor.
#include "core/capability.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vl::quicksearch {

struct QuickSearchText {
    QString text;
    // The clipboard write marks the text as concealed, so clipboard managers leave it out.
    bool concealed = false;
    // After pasting, the clipboard's previous contents are put back.
    bool restoresClipboard = false;
    // On whose behalf the text is pasted; none: the capability of the panel's current tab.
    std::optional<core::Capability> plugin;
    // Called on the main thread once the text has been used.
    std::function<void()> used;
};

struct EditableImage {
    QUrl file;
    std::optional<QUrl> ownFile;
    bool isScreenshot = false;

    friend bool operator==(const EditableImage&, const EditableImage&) = default;
};

} // namespace vl::quicksearch
