#pragma once

// What the screen capture tests show on their X server: openbox as the window manager and windows
// of one colour (placed by the window manager, or placed exactly without it), a translucent one
// among them.
#include <QColor>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace vl::test {

class CaptureColourWindow : public QWidget {
public:
    enum class Placement { managed, exact };
    // A translucent colour (alpha below 255) makes an ARGB window.
    CaptureColourWindow(QColor colour, Placement placement);
    void setColour(QColor colour);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_colour;
};

class CaptureDesktop {
public:
    ~CaptureDesktop();
    // Starts openbox and waits until it manages windows; false when it cannot.
    bool startWindowManager();
    // Shows a window and waits until it is on the screen (and framed, when managed).
    std::unique_ptr<CaptureColourWindow> show(QColor colour, const QRect& geometry,
                                              CaptureColourWindow::Placement placement);

private:
    QTemporaryDir m_folder;
    QProcess m_windowManager;
};

} // namespace vl::test
