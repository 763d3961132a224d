#pragma once

// A copy of what the clipboard held before a paste borrowed it, to be put back a moment later.
// It keeps only what is needed to give the user their clipboard back: the text, rich text, file
// lists, one image form and the markers that say the contents are confidential or where they came
// from; the many conversions an application offers beside them (other image formats, legacy
// text encodings, private formats) are neither fetched nor kept. It is bounded too: a type whose
// data is larger than maxBytesPerType is left out without being fetched in full, and types beyond
// maxBytes in all are left out, so a copy of hundreds of megabytes never stalls the typing that
// triggered the paste. A plain value: it knows nothing about when or whether it is restored.
#include "platform/pasteboard/pasteboard.h"

#include <optional>

namespace vl::shortcuts {

struct PasteboardSnapshot {
    // The clipboard's one item as kept; none: the clipboard was empty (or held nothing we keep).
    std::optional<platform::PasteboardItem> item;

    static constexpr qint64 maxBytesPerType = qint64(16) << 20;
    static constexpr qint64 maxBytes = qint64(32) << 20;

    // Whether the snapshot keeps a type (for images: whether it is an image form at all; only the
    // first one the item offers is kept).
    static bool isRestorable(const QString& type);
    static bool isImage(const QString& type);

    static PasteboardSnapshot capture(const platform::Pasteboard& pasteboard);
    // The kept form of an item as it stands (no fetching involved).
    static PasteboardSnapshot of(const std::optional<platform::PasteboardItem>& contents);
    // Replaces the clipboard's contents with the kept item, or empties it.
    void restore(platform::Pasteboard& pasteboard) const;

    friend bool operator==(const PasteboardSnapshot&, const PasteboardSnapshot&) = default;
};

} // namespace vl::shortcuts
