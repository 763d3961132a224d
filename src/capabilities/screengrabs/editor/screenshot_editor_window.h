#pragma once

// The screenshot editor: the editor bar over the canvas for one image. Save flattens the image with
// its marks, puts the PNG on the clipboard and writes an edited copy ("Shot (edited).png", then
// "(edited 2)", ...) beside the source or into the fallback folder, created exclusively so that
// no file is ever written over; Cancel, Escape or closing the window ends it without saving. It
// ends exactly once and hands its result (or none) to onFinish.
//
// Keys (Linux face of the design's): Escape cancels (closes an open text first), Return saves,
// Ctrl+Z undoes, Ctrl+Shift+Z redoes, 1-5 and a, t, d, b, r pick tools. While a text is typed only
// Escape reaches the editor.
//
// Main thread only.
#include "capabilities/screengrabs/editor/screenshot_annotation_renderer.h"
#include "capabilities/screengrabs/editor/screenshot_editor_model.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vl::platform {
class Pasteboard;
}

namespace vl::app {
class ScreengrabsEditorBar;
class ScreengrabsEditorToolButton;
} // namespace vl::app

namespace vl::screengrabs {

class ScreenshotEditorCanvas;

class ScreenshotEditorWindow final : public QWidget {
    Q_OBJECT
public:
    struct Result {
        std::optional<QString> savedPath;
        bool copied = false;
        friend bool operator==(const Result&, const Result&) = default;
    };

    struct Environment {
        ScreenshotRenderSource source;
        std::optional<QString> sourcePath;
        QString fallbackFolder;
        bool savesBesideSource = false;
        platform::Pasteboard* pasteboard = nullptr;
        // False when the program runs without a desktop: no alerts, no activation.
        bool isOnScreen = true;
        // The screen's usable area for the first size; none: 1440 x 900.
        std::optional<QRect> availableGeometry;
        // The clock of names of images without a file.
        std::function<QDateTime()> now;
    };

    explicit ScreenshotEditorWindow(Environment environment, QWidget* parent = nullptr);
    ~ScreenshotEditorWindow() override;

    std::function<void(std::optional<Result>)> onFinish;
    std::function<void(const QString&)> onSaved;

    void present();
    void save();
    void cancel();
    void finish(std::optional<Result> result);
    bool didFinish() const { return m_didFinish; }

    ScreenshotEditorModel& model() { return m_model; }
    ScreenshotEditorCanvas* canvas() const { return m_canvas; }
    app::ScreengrabsEditorBar* bar() const { return m_bar; }

    static QRect initialContentRect(QSizeF pointSize, std::optional<QRect> available);
    // "<base> (edited).png", "<base> (edited 2).png", ...
    static QString editedName(const QString& base, int number);
    // Writes the data to the first free edited name in the folder, exclusively; the path or an
    // error number.
    static std::variant<QString, int> writeEditedCopy(const QByteArray& data, const QString& folder, const QString& base);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool handleKey(QKeyEvent* event);
    void refreshBar();
    void presentSaveFailure(bool copied);

    Environment m_environment;
    ScreenshotEditorModel m_model;
    ScreenshotAnnotationRenderer m_renderer;
    ScreenshotEditorCanvas* m_canvas = nullptr;
    app::ScreengrabsEditorBar* m_bar = nullptr;
    std::vector<std::pair<ScreenshotEditorTool, app::ScreengrabsEditorToolButton*>> m_tools;
    std::vector<std::pair<ScreenshotAnnotationColor, QWidget*>> m_swatches;
    QWidget* m_swatchRow = nullptr;
    bool m_didFinish = false;
    bool m_filtering = false;
};

} // namespace vl::screengrabs
