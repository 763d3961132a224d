#include "capabilities/screengrabs/capture/screenshot_capturer.h"

#include "capabilities/screengrabs/capture/screen_capture_marks.h"
#include "capabilities/screengrabs/history/screengrab_files.h"
#include "foundation/failure_log.h"
#include "foundation/file_manager.h"
#include "foundation/platform_error.h"
#include "foundation/product_paths.h"

#include <QFileInfo>
#include <QLocale>
#include <QUuid>

namespace vl::screengrabs {

namespace {

const foundation::FailureLog& capturerFailures()
{
    static const foundation::FailureLog log(QStringLiteral("screengrabs"));
    return log;
}

} // namespace

ScreenshotCapturer::ScreenshotCapturer(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    if (!m_environment.fileManager)
        m_environment.fileManager = &foundation::FileManager::standard();
    if (!m_environment.now)
        m_environment.now = [] { return QDateTime::currentDateTime(); };
}

QString ScreenshotCapturer::baseName(const QDateTime& date)
{
    static const QLocale posix(QLocale::C);
    return QStringLiteral("Screenshot ") + posix.toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
}

QStringList ScreenshotCapturer::fileNames(const QString& baseName, int count, const QString& folder)
{
    QStringList files{folder + u'/' + baseName + QStringLiteral(".png")};
    for (int i = 2; i <= count; ++i)
        files << folder + u'/' + baseName + QStringLiteral(" (%1).png").arg(i);
    return files;
}

void ScreenshotCapturer::capture(ScreenshotCaptureKind kind, const QRect& rect,
                                 const std::function<void(const QStringList&)>& willCapture,
                                 std::function<void(const QStringList&)> completion)
{
    const QString folder = m_environment.folder();
    if (const int error = m_environment.fileManager->createFolderWithIntermediates(folder))
        capturerFailures().record(QStringLiteral("screenshot-folder"), foundation::PlatformError::posix(error));
    const QString base = baseName(m_environment.now());
    const int displays = m_environment.displayCount ? m_environment.displayCount() : 1;
    const int count = kind == ScreenshotCaptureKind::screen && displays > 1 ? displays : 1;
    QStringList chosen;
    for (int attempt = 1; attempt <= 1000 && chosen.isEmpty(); ++attempt) {
        const QString name = attempt == 1 ? base : QString(base + u' ' + QString::number(attempt));
        const QStringList files = fileNames(name, count, folder);
        const bool taken = std::any_of(files.begin(), files.end(), [&](const QString& file) {
            return ScreengrabFiles::entryExists(file) || m_writing.contains(foundation::ProductPaths::canonicalPath(file));
        });
        if (!taken)
            chosen = files;
    }
    if (chosen.isEmpty())
        chosen = fileNames(base + u' ' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), count, folder);
    QStringList canonical;
    for (const QString& file : chosen)
        canonical << foundation::ProductPaths::canonicalPath(file);
    for (const QString& path : canonical)
        m_writing.insert(path);
    if (willCapture)
        willCapture(chosen);
    QPointer<ScreenshotCapturer> self(this);
    m_environment.runner->run(
        {kind, rect, chosen}, [self, chosen, canonical, completion = std::move(completion)] {
            if (self) {
                for (const QString& path : canonical)
                    self->m_writing.remove(path);
            }
            QStringList kept;
            for (const QString& file : chosen) {
                if (QFileInfo::exists(file))
                    kept << file;
            }
            for (const QString& file : kept)
                markAsScreenCapture(file);
            if (completion)
                completion(kept);
        });
}

} // namespace vl::screengrabs
