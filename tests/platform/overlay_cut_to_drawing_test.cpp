// A window without a compositing manager is cut to what it draws, each time it is cut anew: a
// drawing that grew since the last cut is measured whole, not through the last cut.
#include "platform/overlay/desktop_compositing.h"

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class DrawnBand final : public QWidget {
public:
    int drawnWidth = 40;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, drawnWidth, height()), Qt::black);
    }
};

TEST(CutToDrawingTest, EachCutMeasuresTheWholeDrawing)
{
    vl::platform::setDesktopCompositingProbe([] { return false; });
    DrawnBand window;
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.resize(200, 20);
    vl::platform::cutToDrawingWithoutCompositor(window);
    EXPECT_EQ(window.mask().boundingRect(), QRect(0, 0, 40, 20));
    window.drawnWidth = 160;
    vl::platform::cutToDrawingWithoutCompositor(window);
    EXPECT_EQ(window.mask().boundingRect(), QRect(0, 0, 160, 20));
    vl::platform::setDesktopCompositingProbe([] { return true; });
    vl::platform::cutToDrawingWithoutCompositor(window);
    EXPECT_TRUE(window.mask().isEmpty());
    vl::platform::setDesktopCompositingProbe({});
}

} // namespace
