#pragma once

// The one owner of the screenshot editor: decodes an image, opens one editor window at a time,
// tells its owner while an editor is open (the quit-time critical operation), and when the editor
// ends gives the keyboard back to the application that was in front, keeps the edited copy of a
// screenshot and confirms a copy to the clipboard with a notice.
//
// Main thread only.
#include "capabilities/screengrabs/editor/screenshot_editor_window.h"
#include "foundation/front_app_handoff.h"

#include <QObject>
#include <QPointer>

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

    // Whether an editor is (now) shown. With one open, it comes forward and the image is not opened.
    bool open(const EditableImage& image);
    ScreenshotEditorWindow* controller() const { return m_controller.get(); }
    const std::optional<EditableImage>& editing() const { return m_editing; }
    // Ends an open editor without a result; while a text is being typed only the typing ends (the
    // typed words kept as their annotation) and the editor stays open with its unsaved work.
    void finishEditor();

private:
    Environment m_environment;
    std::unique_ptr<ScreenshotEditorWindow> m_controller;
    std::optional<EditableImage> m_editing;
};

} // namespace vl::screengrabs
