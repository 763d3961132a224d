#include "capabilities/screengrabs/editor/screenshot_editor_presenter.h"

#include "capabilities/screengrabs/editor/screenshot_editor_canvas.h"
#include "capabilities/screengrabs/preview/screengrabs_preview.h"
#include "framework/notices/notch_notice_presenting.h"
#include "platform/imaging/image_decoding.h"
#include "platform/ui/system_color.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace vl::screengrabs {

ScreenshotEditorPresenter::ScreenshotEditorPresenter(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    if (!m_environment.decoder)
        m_environment.decoder = std::make_shared<platform::QtImageDecoder>();
    // Within the 3 seconds an orange notice stays.
    m_waitingNotice.setInterval(2500);
    connect(&m_waitingNotice, &QTimer::timeout, this, [this] {
        if (m_opening && m_waiting)
            tellWaiting();
        else
            m_waitingNotice.stop();
    });
}

ScreenshotEditorPresenter::~ScreenshotEditorPresenter()
{
    *m_openingNow = 0;
    if (m_controller) {
        m_controller->onFinish = nullptr;
        m_controller->close();
    }
}

bool ScreenshotEditorPresenter::open(const EditableImage& image)
{
    if (m_controller) {
        m_controller->present();
        return true;
    }
    if (m_opening && m_editing == image) {
        // Asked again while it still waits: the user hears so again; the opening goes on.
        if (m_waiting)
            tellWaiting();
        return true;
    }
    // What is no picture at all is refused at once (the shell then offers the file elsewhere);
    // the decoding, which a large or hostile file can make long, runs off the main thread.
    if (!m_environment.decoder->recognizesFile(image.file))
        return false;
    // Another picture asked for while one still decodes, with nothing on the screen yet: the later
    // request is the user's, and the earlier decoding stops at its next check.
    if (m_opening)
        endOpening();
    const quint64 opening = ++m_openings;
    m_opening = opening;
    *m_openingNow = opening;
    m_editing = image;
    // The application in front when the user asked, which gets the keyboard back at the end.
    const auto pid = m_environment.front.otherAppInFront ? m_environment.front.otherAppInFront() : std::nullopt;
    std::shared_ptr<const platform::ImageDecoding> decoder = m_environment.decoder;
    platform::ImageDecodingTurn turn;
    turn.purpose = platform::ImageDecodingPurpose::opening;
    QPointer<ScreenshotEditorPresenter> self(this);
    turn.waits = [self, opening] {
        QMetaObject::invokeMethod(qApp, [self, opening] {
            if (!self || self->m_opening != opening)
                return;
            self->m_waiting = true;
            self->tellWaiting();
            Q_EMIT self->openingWaits();
        });
    };
    turn.proceeds = [self, opening] {
        QMetaObject::invokeMethod(qApp, [self, opening] {
            if (self && self->m_opening == opening)
                self->stopWaiting();
        });
    };
    turn.cancelled = [now = m_openingNow, opening] { return *now != opening; };
    // On threads of their own: thumbnails waiting for their turn can fill the shared pool.
    QFuture<platform::DecodedImageFile> decoding =
        QtConcurrent::run(&platform::ImageDecodingBudget::openingThreads(),
                          [decoder, path = image.file, turn] { return decoder->decodeFile(path, turn); });
    auto* watcher = new QFutureWatcher<platform::DecodedImageFile>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, opening, image, pid] {
        watcher->deleteLater();
        if (m_opening != opening)
            return;
        m_opening = 0;
        *m_openingNow = 0;
        stopWaiting();
        platform::DecodedImageFile file = watcher->result();
        if (file.decoded) {
            showEditor(image, ScreenshotRenderSource::fromImage(std::move(file.decoded->image), file.decoded->density),
                       pid);
        } else {
            m_editing.reset();
            if (file.tooLarge && m_environment.notice)
                m_environment.notice->notify(ScreengrabsPreview::tooLargeText(),
                                             QStringLiteral("exclamationmark.triangle.fill"),
                                             platform::systemColor(platform::SystemColor::orange, true));
        }
        Q_EMIT openingEnded();
    });
    watcher->setFuture(decoding);
    return true;
}

void ScreenshotEditorPresenter::tellWaiting()
{
    if (m_environment.notice)
        m_environment.notice->notify(ScreengrabsPreview::waitingText(), QStringLiteral("photo"),
                                     platform::systemColor(platform::SystemColor::orange, true));
    // Shown again before it fades, for as long as the picture waits.
    m_waitingNotice.start();
}

void ScreenshotEditorPresenter::stopWaiting()
{
    m_waiting = false;
    m_waitingNotice.stop();
}

void ScreenshotEditorPresenter::endOpening()
{
    // The decoding ends unheard: one still waiting for its turn gives it up, one under way stops
    // at its next check.
    m_opening = 0;
    *m_openingNow = 0;
    stopWaiting();
    m_editing.reset();
}

void ScreenshotEditorPresenter::showEditor(const EditableImage& image, ScreenshotRenderSource source,
                                           std::optional<platform::ProcessId> pid)
{
    ScreenshotEditorWindow::Environment editor;
    editor.source = std::move(source);
    editor.sourcePath = image.ownFile;
    editor.fallbackFolder = image.isScreenshot ? m_environment.screenshotsFolder() : m_environment.fallbackFolder();
    editor.savesBesideSource = !image.isScreenshot;
    editor.pasteboard = m_environment.pasteboard;
    editor.isOnScreen = m_environment.isOnScreen;
    editor.availableGeometry = m_environment.availableGeometry ? m_environment.availableGeometry() : std::nullopt;
    auto controller = std::make_unique<ScreenshotEditorWindow>(std::move(editor));
    if (image.isScreenshot)
        controller->onSaved = m_environment.keepsEditedScreenshot;
    QPointer<ScreenshotEditorPresenter> self(this);
    const foundation::FrontAppHandoff front = m_environment.front;
    controller->onFinish = [self, pid, front](std::optional<ScreenshotEditorWindow::Result> result) {
        if (self) {
            // Released after this call returns: the window is still on the stack.
            self->m_controller.release()->deleteLater();
            self->m_editing.reset();
            if (self->m_environment.editingChanged)
                self->m_environment.editingChanged(false);
        }
        if (pid && front.activate)
            front.activate(*pid);
        if (!result || !result->copied || !self || !self->m_environment.notice)
            return;
        self->m_environment.notice->notify(QStringLiteral("Copied to Clipboard"), QStringLiteral("checkmark.circle.fill"),
                                           app::NotchNoticePresenting::noticeGreen());
    };
    m_controller = std::move(controller);
    m_editing = image;
    if (m_environment.editingChanged)
        m_environment.editingChanged(true);
    m_controller->present();
}

void ScreenshotEditorPresenter::finishEditor()
{
    if (m_opening) {
        endOpening();
        Q_EMIT openingEnded();
        return;
    }
    if (!m_controller)
        return;
    // The user is typing: closing now would throw away the image's edits and the words. The typing
    // ends as a click elsewhere ends it, and the window waits for the user's Save or Cancel.
    if (ScreenshotEditorCanvas* canvas = m_controller->canvas(); canvas && canvas->textField()) {
        canvas->commitText();
        return;
    }
    m_controller->finish(std::nullopt);
}

} // namespace vl::screengrabs
