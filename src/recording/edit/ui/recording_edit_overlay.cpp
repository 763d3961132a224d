#include "recording/edit/ui/recording_edit_overlay.h"

#include "recording/edit/ui/recording_blur_overlay.h"
#include "recording/edit/ui/recording_crop_overlay.h"
#include "recording/edit/ui/recording_review_model.h"

namespace vl::recording {

RecordingEditOverlay::RecordingEditOverlay(RecordingReviewModeling& model, RecordingReviewPlaying* playback,
                                           QWidget* parent)
    : QWidget(parent), m_model(model), m_playback(playback)
{
    setObjectName(QStringLiteral("screencast.review.overlay.space"));
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&model, &RecordingReviewModeling::changed, this, &RecordingEditOverlay::rebuild);
    rebuild();
}

void RecordingEditOverlay::rebuild()
{
    const auto tool = m_model.tool();
    if (tool == m_shownTool)
        return;
    m_shownTool = tool;
    // The replaced overlay closes its drag as it goes.
    delete m_current.data();
    if (tool == RecordingEditTool::crop) {
        auto* crop = new RecordingCropOverlay(m_model, m_playback, this);
        crop->setGeometry(rect());
        crop->show();
        m_current = crop;
    } else if (tool == RecordingEditTool::blur) {
        auto* blur = new RecordingBlurOverlay(m_model, m_playback, this);
        blur->setGeometry(rect());
        blur->show();
        m_current = blur;
    }
}

void RecordingEditOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_current)
        m_current->setGeometry(rect());
}

} // namespace vl::recording
