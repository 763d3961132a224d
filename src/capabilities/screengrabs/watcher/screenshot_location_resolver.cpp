#include "capabilities/screengrabs/watcher/screenshot_location_resolver.h"

#include "platform/user_defaults.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vl::screengrabs {

QString ScreenshotLocationResolver::resolve() const
{
    const QString fallback = QDir::cleanPath(picturesDirectory.isEmpty() ? homeDirectory : picturesDirectory);
    QString text = preferredLocation ? preferredLocation().value_or(QString()).trimmed() : QString();
    if (text.isEmpty())
        return fallback;
    if (text == u'~')
        text = homeDirectory;
    else if (text.startsWith(QStringLiteral("~/")))
        text = homeDirectory + u'/' + text.mid(2);
    if (QDir::isRelativePath(text))
        return fallback;
    text = QDir::cleanPath(text);
    return isDirectory && isDirectory(text) ? text : fallback;
}

QString ScreenshotLocationResolver::screenshotsFolder() const
{
    const QString location = resolve();
    const QString screenshots = location + QStringLiteral("/Screenshots");
    const bool isPictures = !picturesDirectory.isEmpty() && location == QDir::cleanPath(picturesDirectory);
    return isPictures || (isDirectory && isDirectory(screenshots)) ? screenshots : QString();
}

QString ScreenshotLocationResolver::copiesFolder() const
{
    const QString screenshots = screenshotsFolder();
    return screenshots.isEmpty() ? resolve() : screenshots;
}

ScreenshotLocationResolver ScreenshotLocationResolver::standard()
{
    ScreenshotLocationResolver resolver;
    resolver.preferredLocation = [] {
        return platform::UserDefaults::domain(QStringLiteral("com.apple.screencapture")).string(QStringLiteral("location"));
    };
    resolver.homeDirectory = QDir::homePath();
    resolver.picturesDirectory = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    resolver.isDirectory = [](const QString& path) { return QFileInfo(path).isDir(); };
    return resolver;
}

} // namespace vl::screengrabs
