// A window without a compositing manager is cut to what it draws, each time it is cut anew: a
// drawing that grew since the last cut is measured whole, not through the last cut.
#include "platform/overlay/desktop_compositing.h"

#include <QList>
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

namespace {

// A window kept between showings is cut again as a compositing manager comes or goes while it
// shows: a translucent window shows its clear pixels black without one. The notice says changed()
// once per real change of the answer.
TEST(CutToDrawingTest, AShownWindowFollowsTheCompositorComingAndGoing)
{
    bool composites = true;
    vl::platform::setDesktopCompositingProbe([&composites] { return composites; });
    auto& notice = vl::platform::DesktopCompositing::shared();
    notice.recheck();
    QList<bool> told;
    const auto connection =
        QObject::connect(&notice, &vl::platform::DesktopCompositing::changed, [&told](bool now) { told.append(now); });
    DrawnBand window;
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.resize(200, 20);
    vl::platform::followCompositingWithCut(window);
    window.show();

    composites = false;
    notice.recheck();
    EXPECT_EQ(window.mask().boundingRect(), QRect(0, 0, 40, 20));
    notice.recheck();
    composites = true;
    notice.recheck();
    EXPECT_TRUE(window.mask().isEmpty());
    EXPECT_EQ(told, (QList<bool>{false, true}));

    // A hidden window is cut as it shows, not while hidden.
    window.hide();
    composites = false;
    notice.recheck();
    EXPECT_TRUE(window.mask().isEmpty());
    QObject::disconnect(connection);
    vl::platform::setDesktopCompositingProbe({});
    notice.recheck();
}

} // namespace
