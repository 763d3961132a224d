#include "capabilities/screengrabs/capture/screen_capture_marks.h"

#include "platform/files/extended_attributes.h"

namespace vl::screengrabs {

void markAsScreenCapture(const QString& path)
{
    if (!platform::hasExtendedAttribute(path, screenCaptureAttribute))
        platform::setExtendedAttribute(path, screenCaptureAttribute, QByteArray(1, '\x01'));
}

bool hasScreenCaptureMark(const QString& path)
{
    return platform::hasExtendedAttribute(path, screenCaptureAttribute);
}

void tagAsScreenshotCopy(const QString& path)
{
    platform::setExtendedAttribute(path, screenshotCopyAttribute, QByteArray(1, '\x01'));
}

bool hasScreenshotCopyTag(const QString& path)
{
    const auto value = platform::extendedAttribute(path, screenshotCopyAttribute);
    return value && !value->isEmpty();
}

} // namespace vl::screengrabs
