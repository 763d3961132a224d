#pragma once

// The one owner of the screenshot editor: decodes an image off the main thread, on the threads of
// the pictures the user opens (the program goes on meanwhile; a picture refused for its size is
// reported with a warning notice, one that waits for another picture's decoding with a notice that
// says so at once and stays while it waits), opens one editor window at a time, tells its owner
// while an editor is open (the quit-time critical operation), and when the editor ends gives the
// keyboard back to the application that was in front, keeps the edited copy of a screenshot and
// confirms a copy to the clipboard with a notice.
//
// Main thread only.
#include "capabilities/screengrabs/editor/screenshot_editor_window.h"
#include "foundation/front_app_handoff.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace vl::app {
class NotchNoticePresenting;
}

namespace vl::platform {
class ImageDecoding;
}

namespace vl::screengrabs {

// An image handed to the editor.
struct EditableImage {
    QString file;                   // read from here
    std::optional<QString> ownFile; // names the edited copy; its folder may take it
    bool isScreenshot = false;
    friend bool operator==(const EditableImage&, const EditableImage&) = default;
};

class ScreenshotEditorPresenter final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        std::function<QString()> fallbackFolder;
        std::function<QString()> screenshotsFolder;
        std::function<void(const QString&)> keepsEditedScreenshot;
        platform::Pasteboard* pasteboard = nullptr;
        std::function<void(bool)> editingChanged;
        bool isOnScreen = true;
        foundation::FrontAppHandoff front = foundation::FrontAppHandoff::inert();
        app::NotchNoticePresenting* notice = nullptr;
        std::shared_ptr<const platform::ImageDecoding> decoder;
        std::function<std::optional<QRect>()> availableGeometry;
    };

    explicit ScreenshotEditorPresenter(Environment environment, QObject* parent = nullptr);
    ~ScreenshotEditorPresenter() override;

    // Whether the image was taken: a readable file of a picture format (its signature) is, and its
    // editor shows once it is decoded; with an editor open, it comes forward and the image is not
    // opened. While a picture still decodes (nothing shown yet), the same image asked again keeps
    // its opening (and says again that it waits, when it does); another image takes its place,
    // and the first one's decoding stops.
    bool open(const EditableImage& image);
    ScreenshotEditorWindow* controller() const { return m_controller.get(); }
    // The image of the editor that is open, or opening (its picture still decoding).
    const std::optional<EditableImage>& editing() const { return m_editing; }
    // Ends an open editor without a result; while a text is being typed only the typing ends (the
    // typed words kept as their annotation) and the editor stays open with its unsaved work.
    void finishEditor();

Q_SIGNALS:
    // A decoding that `open` started ended: the editor is shown, or the image was refused.
    void openingEnded();
    // The picture `open` took waits for another picture's decoding (the user was told).
    void openingWaits();

private:
    void showEditor(const EditableImage& image, ScreenshotRenderSource source, std::optional<platform::ProcessId> pid);
    void tellWaiting();
    void stopWaiting();
    void endOpening();

    Environment m_environment;
    std::unique_ptr<ScreenshotEditorWindow> m_controller;
    std::optional<EditableImage> m_editing;
    // The opening under way (0: none); a decoding that ends for another is dropped.
    quint64 m_opening = 0;
    quint64 m_openings = 0;
    // The opening waits for another picture's decoding; the notice is shown again while it does.
    bool m_waiting = false;
    QTimer m_waitingNotice;
    // The opening under way, as the decoding thread sees it: one ended while it waits for its
    // turn gives the turn up.
    std::shared_ptr<std::atomic<quint64>> m_openingNow = std::make_shared<std::atomic<quint64>>(0);
};

} // namespace vl::screengrabs
