#include "capabilities/screengrabs/capture/x11_screenshot_runner.h"

#include "foundation/exclusive_rename.h"
#include "foundation/file_manager.h"
#include "foundation/vellumet_folder_move.h"
#include "framework/screen_picker/screen_picker.h"
#include "platform/capture/screen_grabbing.h"
#include "platform/imaging/png_writing.h"
#include "platform/windowing/window_system.h"

#include <QFile>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoreApplication>

#include <cerrno>

namespace vl::screengrabs {

namespace {

// Runs `work` on a worker thread, then `completion` on the main thread.
void screenshotRunnerInBackground(std::function<void()> work, std::function<void()> completion)
{
    QObject* context = QCoreApplication::instance();
    (void)QtConcurrent::run([work = std::move(work), completion = std::move(completion), context]() mutable {
        work();
        QMetaObject::invokeMethod(context, [completion = std::move(completion)] { completion(); }, Qt::QueuedConnection);
    });
}

QImage screenshotRunnerCut(const std::vector<platform::ScreenStill>& stills, const QRect& rect)
{
    QImage image(rect.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    for (const platform::ScreenStill& still : stills) {
        const QRect part = still.frame.intersected(rect);
        if (part.isEmpty())
            continue;
        painter.drawImage(part.topLeft() - rect.topLeft(), still.image, part.translated(-still.frame.topLeft()));
    }
    return image;
}

} // namespace

X11ScreenshotRunner::X11ScreenshotRunner(std::function<platform::ScreenGrabbing*()> grabber,
                                         std::function<platform::WindowSystem*()> windows)
    : m_grabber(std::move(grabber))
    , m_windows(windows)
{
}

X11ScreenshotRunner::~X11ScreenshotRunner()
{
    delete m_picker.data();
}

app::ScreenPicker* X11ScreenshotRunner::picker() const
{
    return m_picker.data();
}

int X11ScreenshotRunner::writePng(const QImage& image, const QString& path)
{
    const std::optional<QByteArray> data = platform::encodePng(image, 2835);
    if (!data)
        return EIO;
    // Written beside the destination under a marker name, then renamed: the folder never shows
    // a partial screenshot, and a file that appeared meanwhile is never replaced.
    const QString temporary = foundation::VellumetFolderMove::markerPath(path);
    foundation::FileManager& files = foundation::FileManager::standard();
    QFile::remove(temporary);
    int descriptor = -1;
    if (const int error = files.createExclusively(temporary, 0644, &descriptor))
        return error;
    int written = files.writeAll(descriptor, *data);
    const int closed = files.close(descriptor);
    if (!written)
        written = closed;
    if (written) {
        QFile::remove(temporary);
        return written;
    }
    const int renamed = foundation::renameExclusively(temporary, path);
    if (renamed != 0)
        QFile::remove(temporary);
    return renamed;
}

void X11ScreenshotRunner::run(const ScreenshotCaptureRequest& request, std::function<void()> completion)
{
    platform::ScreenGrabbing* grabber = m_grabber ? m_grabber() : nullptr;
    if (!grabber || request.files.isEmpty()) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(completion), Qt::QueuedConnection);
        return;
    }
    switch (request.kind) {
    case ScreenshotCaptureKind::screen: {
        auto stills = std::make_shared<std::vector<platform::ScreenStill>>(grabber->stills());
        const QStringList files = request.files;
        screenshotRunnerInBackground(
            [stills, files] {
                for (qsizetype i = 0; i < files.size() && i < qsizetype(stills->size()); ++i)
                    writePng((*stills)[size_t(i)].image, files[i]);
            },
            std::move(completion));
        return;
    }
    case ScreenshotCaptureKind::rect: {
        const QImage image = grabber->grab(request.rect);
        const QString file = request.files.front();
        screenshotRunnerInBackground(
            [image, file] {
                if (!image.isNull())
                    writePng(image, file);
            },
            std::move(completion));
        return;
    }
    case ScreenshotCaptureKind::area:
        break;
    }
    auto stills = std::make_shared<std::vector<platform::ScreenStill>>(grabber->stills());
    std::vector<app::ScreenPickerStill> frozen;
    for (const platform::ScreenStill& still : *stills)
        frozen.push_back({still.frame, still.image});
    platform::WindowSystem* windows = m_windows ? m_windows() : nullptr;
    const auto windowFrameAt = [windows](QPoint global) -> std::optional<QRect> {
        if (!windows)
            return std::nullopt;
        const QPoint origin = windows->origin();
        const auto window = windows->windowAt(global - origin);
        if (!window)
            return std::nullopt;
        const auto frame = windows->frame(*window);
        return frame ? std::optional<QRect>(frame->translated(origin)) : std::nullopt;
    };
    delete m_picker.data();
    auto* picker = new app::ScreenPicker(std::move(frozen), windowFrameAt);
    m_picker = picker;
    const QString file = request.files.front();
    picker->start([picker, stills, file, completion = std::move(completion)](std::optional<app::ScreenPick> pick) mutable {
        picker->deleteLater();
        if (!pick) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(completion), Qt::QueuedConnection);
            return;
        }
        const QImage image = screenshotRunnerCut(*stills, pick->rect);
        screenshotRunnerInBackground([image, file] { writePng(image, file); }, std::move(completion));
    });
}

} // namespace vl::screengrabs
