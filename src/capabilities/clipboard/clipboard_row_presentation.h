#pragma once

// The small pieces of a clipboard row: its title, the one-line form of a text, the spoken kind,
// the copy time, the source application's icon, and the thumbnail well.
#include "capabilities/clipboard/clipboard_entry.h"

#include <QIcon>
#include <QImage>
#include <QRect>

#include <optional>

class QPainter;
class QPalette;

namespace vl::clipboard {

inline constexpr int collapsedTextLength = 500;
inline constexpr int thumbnailPixels = 160;

// The first 500 characters with every run of white space made one space, trimmed.
QString collapsedPreviewText(const QString& text);
// A text's collapsed form; an image copied as data: its pixel size when known; else its name.
QString clipboardEntryTitle(const ClipboardEntry& entry, const std::optional<QString>& pixelSize);
// "Copied text", "Screenshot" or "Copied image".
QString clipboardEntryKindLabel(const ClipboardEntry& entry);
// "MM/dd/yyyy @ HH:mm" with a 24-hour clock, "MM/dd/yyyy @ hh:mm AP" otherwise, in local time.
QString formatCopiedAt(const QDateTime& date, bool uses24HourClock);
QString formatCopiedAt(const QDateTime& date);
// Whether the user's locale writes times with a 24-hour clock (read once).
bool localeUses24HourClock();
// The icon of the application with this desktop-file id, from its desktop entry's theme icon;
// looked up once per id for the life of the process (a miss included).
QIcon appIcon(const std::optional<QString>& desktopId);

// Paints the 52 × 38 rounded well of a row in `well`: the thumbnail scaled to fill (cropping what
// overflows) when there is one, else the "photo" or "text.alignleft" symbol.
void paintClipboardEntryPreview(QPainter& painter, const QRect& well, const ClipboardEntry& entry,
                                const QImage* thumbnail, const QPalette& palette);

} // namespace vl::clipboard
