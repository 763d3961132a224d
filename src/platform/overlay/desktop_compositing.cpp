#include "platform/overlay/desktop_compositing.h"

#include <QBitmap>
#include <QImage>
#include <QWidget>

namespace vl::platform {

namespace {

std::function<bool()>& probe()
{
    static std::function<bool()> installed;
    return installed;
}

} // namespace

bool desktopComposites()
{
    return probe() ? probe()() : true;
}

void setDesktopCompositingProbe(std::function<bool()> composites)
{
    probe() = std::move(composites);
}

DesktopCompositing& DesktopCompositing::shared()
{
    // Kept for the process: windows made and followed at any time connect to it.
    static auto* instance = new DesktopCompositing;
    return *instance;
}

void DesktopCompositing::recheck()
{
    const bool composites = desktopComposites();
    if (m_told == composites)
        return;
    m_told = composites;
    Q_EMIT changed(composites);
}

QRegion paintedRegion(QWidget& widget, int alphaThreshold)
{
    if (widget.size().isEmpty())
        return {};
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return opaqueRegion(image, alphaThreshold);
}

QRegion opaqueRegion(const QImage& image, int alphaThreshold)
{
    QImage mask(image.size(), QImage::Format_MonoLSB);
    mask.setColorCount(2);
    mask.setColor(0, qRgb(255, 255, 255));
    mask.setColor(1, qRgb(0, 0, 0));
    mask.fill(0);
    bool any = false;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) >= alphaThreshold) {
                mask.setPixel(x, y, 1);
                any = true;
            }
        }
    }
    return any ? QRegion(QBitmap::fromImage(mask)) : QRegion();
}

void cutToDrawingWithoutCompositor(QWidget& window)
{
    if (desktopComposites()) {
        window.clearMask();
        return;
    }
    // Rendering is clipped to the window's mask: the drawing is measured without the last cut,
    // else each new drawing could only lose what the last one did not cover.
    window.clearMask();
    const QRegion drawn = paintedRegion(window);
    // An empty mask would show the whole window: one that paints nothing keeps a single pixel.
    window.setMask(drawn.isEmpty() ? QRegion(0, 0, 1, 1) : drawn);
}

void followCompositingWithCut(QWidget& window)
{
    QObject::connect(&DesktopCompositing::shared(), &DesktopCompositing::changed, &window, [&window] {
        if (window.isVisible())
            cutToDrawingWithoutCompositor(window);
    });
}

} // namespace vl::platform
