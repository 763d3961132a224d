#include "capture_desktop.h"

#include "common/test_support.h"

#include <QFile>
#include <QPainter>
#include <QTest>

namespace vl::test {

namespace {
constexpr int kCaptureDesktopTimeoutMs = 20000;
} // namespace

CaptureColourWindow::CaptureColourWindow(QColor colour, Placement placement)
    : QWidget(nullptr, placement == Placement::exact
                           ? Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                           : Qt::Window)
    , m_colour(colour)
{
    if (colour.alpha() < 255) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
    }
}

void CaptureColourWindow::setColour(QColor colour)
{
    m_colour = colour;
    update();
}

void CaptureColourWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), m_colour);
}

CaptureDesktop::~CaptureDesktop()
{
    if (m_windowManager.state() != QProcess::NotRunning) {
        m_windowManager.terminate();
        if (!m_windowManager.waitForFinished(5000))
            m_windowManager.kill();
        m_windowManager.waitForFinished(5000);
    }
}

bool CaptureDesktop::startWindowManager()
{
    const QString ready = m_folder.filePath(QStringLiteral("openbox-ready"));
    m_windowManager.setProgram(QStringLiteral("openbox"));
    m_windowManager.setArguments(
        {QStringLiteral("--sm-disable"), QStringLiteral("--startup"), QStringLiteral("touch '%1'").arg(ready)});
    m_windowManager.setStandardOutputFile(QProcess::nullDevice());
    m_windowManager.setStandardErrorFile(QProcess::nullDevice());
    m_windowManager.start();
    return m_windowManager.waitForStarted(kCaptureDesktopTimeoutMs)
        && QTest::qWaitFor([&] { return QFile::exists(ready); }, kCaptureDesktopTimeoutMs);
}

std::unique_ptr<CaptureColourWindow> CaptureDesktop::show(QColor colour, const QRect& geometry,
                                                          CaptureColourWindow::Placement placement)
{
    auto window = std::make_unique<CaptureColourWindow>(colour, placement);
    window->setGeometry(geometry);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get(), kCaptureDesktopTimeoutMs))
        return nullptr;
    window->raise();
    // Painted and handed to the server; tests wait for the pixels themselves.
    QCoreApplication::processEvents();
    return window;
}

} // namespace vl::test
