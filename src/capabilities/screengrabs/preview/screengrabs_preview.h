#pragma once

// Preview of grid items in a window of our own (no previewer exists across desktops): the image
// fitted into the window, a movie by its file's name until the review's player can show it;
// Left and Right step through the files, Space and Escape close. The application that was in front
// when it opened gets the keyboard back when it closes, unless the user went on working here.
//
// Main thread only.
#include "foundation/front_app_handoff.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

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
    ScreengrabsPreview(foundation::FrontAppHandoff front, std::shared_ptr<const platform::ImageDecoding> decoder,
                       QWidget* parent = nullptr);

    void show(const QStringList& files) override;

    const QStringList& files() const { return m_files; }
    int currentIndex() const { return m_index; }
    const std::optional<platform::ProcessId>& previousApp() const { return m_previousApp; }
    void step(int delta);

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
    std::optional<platform::ProcessId> m_previousApp;
};

} // namespace vl::screengrabs
