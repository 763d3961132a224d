#include "capabilities/screengrabs/editor/screenshot_editor_presenter.h"

#include "capabilities/screengrabs/editor/screenshot_editor_canvas.h"
#include "framework/notices/notch_notice_presenting.h"
#include "platform/imaging/image_decoding.h"

#include <QFile>

namespace vl::screengrabs {

ScreenshotEditorPresenter::ScreenshotEditorPresenter(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    if (!m_environment.decoder)
        m_environment.decoder = std::make_shared<platform::QtImageDecoder>();
}

ScreenshotEditorPresenter::~ScreenshotEditorPresenter()
{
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
    QFile file(image.file);
    // Read no more than the decoder takes: a file larger than that is refused, not read whole.
    if (!file.open(QIODevice::ReadOnly) || file.size() > platform::ImageDecoding::largestByteCount)
        return false;
    const QByteArray data = file.read(platform::ImageDecoding::largestByteCount + 1);
    if (data.size() > platform::ImageDecoding::largestByteCount)
        return false;
    auto source = ScreenshotRenderSource::decode(data, *m_environment.decoder);
    if (!source)
        return false;
    ScreenshotEditorWindow::Environment editor;
    editor.source = std::move(*source);
    editor.sourcePath = image.ownFile;
    editor.fallbackFolder = image.isScreenshot ? m_environment.screenshotsFolder() : m_environment.fallbackFolder();
    editor.savesBesideSource = !image.isScreenshot;
    editor.pasteboard = m_environment.pasteboard;
    editor.isOnScreen = m_environment.isOnScreen;
    editor.availableGeometry = m_environment.availableGeometry ? m_environment.availableGeometry() : std::nullopt;
    auto controller = std::make_unique<ScreenshotEditorWindow>(std::move(editor));
    if (image.isScreenshot)
        controller->onSaved = m_environment.keepsEditedScreenshot;
    const auto pid = m_environment.front.otherAppInFront ? m_environment.front.otherAppInFront() : std::nullopt;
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
    return true;
}

void ScreenshotEditorPresenter::finishEditor()
{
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
