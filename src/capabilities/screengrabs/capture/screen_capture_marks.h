#pragma once

// The marks ScreenGrabs leaves on files: every capture and copy carries the screen-capture mark
// (the desktop has no attribute of its own for it), a tagged copy in the desktop's screenshot
// folder also the copy tag. Both are user extended attributes holding the byte 0x01; where a
// volume refuses them, the file names alone tell.
#include <QString>

namespace vl::screengrabs {

inline const QString screenCaptureAttribute = QStringLiteral("user.app.vellumet.screenCapture");
inline const QString screenshotCopyAttribute = QStringLiteral("user.app.vellumet.screenshotCopy");

// Leaves an existing mark alone; a refused write is ignored.
void markAsScreenCapture(const QString& path);
bool hasScreenCaptureMark(const QString& path);
// Sets the copy tag; a refused write is ignored.
void tagAsScreenshotCopy(const QString& path);
// The tag is present with at least one byte.
bool hasScreenshotCopyTag(const QString& path);

} // namespace vl::screengrabs
