#pragma once

// Preview of grid items in a window of our own (no previewer exists across desktops): the image
// fitted into the window, a movie by its file's name until the review's player can show it;
// Left and Right step through the files, Space and Escape close. The application that was in front
// when it opened gets the keyboard back when it closes, unless the user went on working here.
// The window shows at once; the picture is decoded on the threads of the pictures the user opens
// and brought to at most the screen's size there (at that size where the format allows), so a
// large or hostile file never holds the window up; one refused for its size says so in the window,
// and one that waits for another picture's decoding (the program decodes one large picture the
// user opened at a time) says that. A picture stepped past or closed stops decoding at its next
// check.
//
// Main thread only.
#include "foundation/front_app_handoff.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

namespace vl::platform {
class ImageDecoding;
}

namespace vl::screengrabs {

class ScreengrabsQuickLooking {
public:
    virtual ~ScreengrabsQuickLooking() = default;
    virtual void show(const QStringList& files) = 0;
};

class InertScreengrabsQuickLook final : public ScreengrabsQuickLooking {
public:
    void show(const QStringList&) override {}
};

class ScreengrabsPreview final : public QWidget, public ScreengrabsQuickLooking {
    Q_OBJECT
public:
    // What the preview, and the editor, tell the user about a picture refused for its size.
    static QString tooLargeText() { return QStringLiteral("Couldn’t open the image: it’s too large."); }
    // What the preview, and the editor, tell the user while a picture waits for another one.
    static QString waitingText() { return QStringLiteral("Waiting for another picture to open…"); }

    ScreengrabsPreview(foundation::FrontAppHandoff front, std::shared_ptr<const platform::ImageDecoding> decoder,
                       QWidget* parent = nullptr);

    void show(const QStringList& files) override;

    const QStringList& files() const { return m_files; }
    int currentIndex() const { return m_index; }
    const std::optional<platform::ProcessId>& previousApp() const { return m_previousApp; }
    void step(int delta);
    // While the current file is being decoded.
    bool isLoading() const { return m_loading; }
    // The current file was refused for its size.
    bool isTooLarge() const { return m_tooLarge; }
    // The current file waits for another picture's decoding.
    bool isWaiting() const { return m_waiting; }
    const QImage& image() const { return m_image; }

Q_SIGNALS:
    // The current file's decoding ended (with a picture or without).
    void loaded();
    // The current file waits for another picture's decoding.
    void waiting();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void load();

    foundation::FrontAppHandoff m_front;
    std::shared_ptr<const platform::ImageDecoding> m_decoder;
    QStringList m_files;
    int m_index = 0;
    QImage m_image;
    bool m_loading = false;
    bool m_tooLarge = false;
    bool m_waiting = false;
    // Tells a decoding that ended after the file changed from the current one; shared with the
    // decodings, so that one still waiting for its turn gives it up.
    std::shared_ptr<std::atomic<quint64>> m_generation = std::make_shared<std::atomic<quint64>>(0);
    std::optional<platform::ProcessId> m_previousApp;
};

} // namespace vl::screengrabs
